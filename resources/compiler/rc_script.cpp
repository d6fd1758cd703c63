/*
 * Turns the text of a resource script into strings, dialogs and pictures. The lexer holds one
 * token of lookahead, and the parser chooses its way by that token, starting in Run with the first
 * word of each statement. Errors in the script travel as ParseError from wherever they are found
 * up to ParseScript, which turns them into false and a reason. Results are stored as they are
 * read, so after a failure the outputs hold whatever came before it.
 */
#include "resources/compiler/rc_script.h"

#include "platform/res_module.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rc {
namespace {

using res::ControlKind;

// line is where the token starts, for the error messages. End, the default, is what the lexer
// gives once the input is used up, however often it is asked.
struct Token {
    enum Kind { End, Word, Number, String, Comma, Bar } kind = End;
    std::string text;
    long value = 0;
    int line = 1;
};

struct ParseError : std::runtime_error {
    ParseError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

class Lexer {
  public:
    // Reads the first token at once, so building a lexer can already throw. The text is viewed,
    // not copied, and must outlive the lexer.
    explicit Lexer(std::string_view s) : m_s(s) { Advance(); }
    // The reference shows the lexer's current token, which Next replaces; copy what is needed
    // later before moving on.
    const Token& Peek() const { return m_tok; }
    Token Next() {
        Token t = m_tok;
        Advance();
        return t;
    }

  private:
    void SkipSpace() {
        while (m_pos < m_s.size()) {
            char c = m_s[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (m_s.compare(m_pos, 2, "//") == 0) {
                while (m_pos < m_s.size() && m_s[m_pos] != '\n')
                    ++m_pos;
            } else {
                break;
            }
        }
    }
    // Starts on an opening quote and ends just past the closing one. A bare newline inside is an
    // error, so a forgotten quote is reported on its own line instead of swallowing the lines
    // after it.
    std::string QuotedPart() {
        std::string out;
        ++m_pos; // opening quote
        for (;;) {
            if (m_pos >= m_s.size() || m_s[m_pos] == '\n')
                throw ParseError(m_line, "unterminated string");
            char c = m_s[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_s.size())
                throw ParseError(m_line, "unterminated string");
            switch (char e = m_s[m_pos++]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            default:
                throw ParseError(m_line, std::string("unknown escape \\") + e);
            }
        }
    }
    void Advance() {
        SkipSpace();
        m_tok = Token{};
        // Taken after the blanks are skipped and before a joined string moves m_line on, so it is
        // the line of the token's first character.
        m_tok.line = m_line;
        if (m_pos >= m_s.size())
            return;
        char c = m_s[m_pos];
        if (c == ',' || c == '|') {
            m_tok.kind = c == ',' ? Token::Comma : Token::Bar;
            ++m_pos;
        } else if (c == '"') {
            // Adjacent strings join, as in C, so long texts can be split over lines.
            m_tok.kind = Token::String;
            m_tok.text = QuotedPart();
            for (;;) {
                // Comments may stand between the parts too, since SkipSpace passes over them.
                SkipSpace();
                if (m_pos >= m_s.size() || m_s[m_pos] != '"')
                    break;
                m_tok.text += QuotedPart();
            }
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = m_pos++;
            while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos])))
                ++m_pos;
            std::string digits(m_s.substr(start, m_pos - start));
            // At most seven characters with the sign, so stol cannot overflow even a 32 bit long:
            // 9999999 passes, -1234567 has eight and is refused. Id and Coord test the narrower
            // ranges.
            if (digits == "-" || digits.size() > 7)
                throw ParseError(m_line, "bad number '" + digits + "'");
            m_tok.kind = Token::Number;
            m_tok.value = std::stol(digits);
            m_tok.text = digits;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = m_pos++;
            while (m_pos < m_s.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == '_'))
                ++m_pos;
            m_tok.kind = Token::Word;
            m_tok.text = std::string(m_s.substr(start, m_pos - start));
        } else {
            throw ParseError(m_line, std::string("unexpected character '") + c + "'");
        }
    }

    std::string_view m_s;
    size_t m_pos = 0;
    int m_line = 1;
    Token m_tok;
};

struct KindName {
    const char* word;
    ControlKind kind;
};
// The words are matched with case. ICON is also a statement of its own; the two do not clash,
// because this table is searched just for the controls of a dialog.
constexpr KindName kKinds[] = {
    {"LTEXT", ControlKind::LeftText},
    {"CTEXT", ControlKind::CenterText},
    {"RTEXT", ControlKind::RightText},
    {"PUSHBUTTON", ControlKind::PushButton},
    {"DEFPUSHBUTTON", ControlKind::DefPushButton},
    {"PICTUREBUTTON", ControlKind::OwnerDrawButton},
    {"RADIOBUTTON", ControlKind::AutoRadioButton},
    {"CHECKBOX", ControlKind::CheckBox},
    {"GROUPBOX", ControlKind::GroupBox},
    {"LISTBOX", ControlKind::ListBox},
    {"COMBOBOX", ControlKind::ComboBox},
    {"EDITTEXT", ControlKind::Edit},
    {"ICON", ControlKind::Icon},
};

struct FlagName {
    const char* word;
    uint32_t bit;
};
constexpr FlagName kControlFlags[] = {
    {"GROUP", res::csGroup},
    {"TABSTOP", res::csTabStop},
    {"HIDDEN", res::csHidden},
    {"DISABLED", res::csDisabled},
    {"SORT", res::csSorted},
    {"NOTIFY", res::csNotify},
    {"NOINTEGRALHEIGHT", res::csNoIntegralHeight},
    {"MULTILINE", res::csMultiLine},
    {"READONLY", res::csReadOnly},
    {"VSCROLL", res::csVScroll},
};
constexpr FlagName kDialogFlags[] = {
    {"CAPTION", res::dsCaption},
    {"SYSMENU", res::dsSysMenu},
    {"MINIMIZEBOX", res::dsMinimizeBox},
    {"MODALFRAME", res::dsModalFrame},
};

// Each method for a construct leaves the lexer on the first token after it. The caller's content,
// inputs and names are not copied and must outlive the parser.
class Parser {
  public:
    Parser(std::string_view text, const std::filesystem::path& baseDir, ModuleContent& out,
           std::vector<std::filesystem::path>& inputs, StringNames* names)
        : m_lex(text), m_base(baseDir), m_out(out), m_inputs(inputs), m_names(names) {}

    // An icon's number is turned into a picture name, so icons and bitmaps share one map and one
    // test for duplicates. The line of the opening word goes along because later tokens may stand
    // on other lines.
    void Run() {
        while (m_lex.Peek().kind != Token::End) {
            Token t = Word();
            if (t.text == "STRINGTABLE")
                StringTable();
            else if (t.text == "DIALOG")
                Dialog(t.line);
            else if (t.text == "BITMAP")
                Picture(Word().text, t.line);
            else if (t.text == "ICON")
                Picture(res::IconPictureName(Id(Number())), t.line);
            else
                throw ParseError(t.line, "unknown statement '" + t.text + "'");
        }
    }

  private:
    // Throws without consuming the token, so the message gives the line of the one that does not
    // fit. No caller asks for End, so a script cut off in the middle of a statement fails here.
    Token Expect(Token::Kind kind, const char* what) {
        if (m_lex.Peek().kind != kind)
            throw ParseError(m_lex.Peek().line, std::string("expected ") + what);
        return m_lex.Next();
    }
    Token Word() { return Expect(Token::Word, "a keyword"); }
    long Number() { return Expect(Token::Number, "a number").value; }
    void Comma() { Expect(Token::Comma, "','"); }
    void Keyword(const char* word) {
        Token t = Word();
        if (t.text != word)
            throw ParseError(t.line, std::string("expected ") + word);
    }
    bool Accept(Token::Kind kind) {
        if (m_lex.Peek().kind != kind)
            return false;
        m_lex.Next();
        return true;
    }
    uint16_t Id(long v) {
        if (v < 0 || v > 65535)
            throw ParseError(m_lex.Peek().line, "id out of range");
        return static_cast<uint16_t>(v);
    }
    // Control ids pass through here, not through Id, so a control can have the id -1 but none
    // above 32767.
    int16_t Coord(long v) {
        if (v < INT16_MIN || v > INT16_MAX)
            throw ParseError(m_lex.Peek().line, "value out of range");
        return static_cast<int16_t>(v);
    }
    // Wants at least one word, and one more after each bar: GROUP | TABSTOP gives both bits. N is
    // deduced from the table, so a table can grow without a change here.
    template <size_t N> uint32_t Flags(const FlagName (&names)[N]) {
        uint32_t bits = 0;
        do {
            Token t = Word();
            bool found = false;
            for (const auto& f : names)
                if (t.text == f.word) {
                    bits |= f.bit;
                    found = true;
                }
            if (!found)
                throw ParseError(t.line, "unknown style '" + t.text + "'");
        } while (Accept(Token::Bar));
        return bits;
    }

    // An entry is `[NAME] id[,] "text"`; END closes the table, so it names no string.
    void StringTable() {
        Keyword("BEGIN");
        for (;;) {
            const Token& next = m_lex.Peek();
            if (next.kind != Token::Number && (next.kind != Token::Word || next.text == "END"))
                break;
            // Copied now, because next refers to the lexer's current token and shows a later one
            // as soon as the name or number is consumed.
            int line = next.line;
            std::string name;
            if (next.kind == Token::Word)
                name = m_lex.Next().text;
            uint16_t id = Id(Number());
            Accept(Token::Comma);
            std::string text = Expect(Token::String, "a string").text;
            // emplace does not replace, so a repeated number shows as false, also when it comes in
            // a later table. The message gives the names when both entries have one.
            if (!m_out.strings.emplace(id, std::move(text)).second) {
                const std::string& first = m_idNames[id];
                throw ParseError(line, "string " + std::to_string(id) + " defined twice" +
                                           (first.empty() || name.empty()
                                                ? std::string()
                                                : ", named " + first + " and " + name));
            }
            // A string without a name is fine for a module; StringIds::Add is what refuses it when
            // the header of ids is made.
            if (name.empty())
                continue;
            if (auto [it, added] = m_nameIds.emplace(name, id); !added)
                throw ParseError(line, "name " + name + " given twice, to string " +
                                           std::to_string(it->second) + " and string " +
                                           std::to_string(id));
            m_idNames[id] = name;
            if (m_names)
                (*m_names)[id] = name;
        }
        Keyword("END");
    }

    void Dialog(int line) {
        res::DialogTemplate d;
        d.id = Id(Number());
        Comma();
        d.x = Coord(Number());
        Comma();
        d.y = Coord(Number());
        Comma();
        d.cx = Coord(Number());
        Comma();
        d.cy = Coord(Number());
        // Options may come in any order up to BEGIN, and one given twice replaces the earlier
        // value.
        for (;;) {
            Token t = Word();
            if (t.text == "BEGIN")
                break;
            if (t.text == "STYLE") {
                // CAPTION is both a style and an option. In STYLE CAPTION | SYSMENU CAPTION "Hi"
                // the list ends after SYSMENU, where no bar follows, so the second CAPTION is read
                // as the option.
                d.style = Flags(kDialogFlags);
            } else if (t.text == "CAPTION") {
                d.caption = Expect(Token::String, "a caption").text;
            } else if (t.text == "FONT") {
                d.fontSize = Id(Number());
                Comma();
                d.fontName = Expect(Token::String, "a font name").text;
            } else {
                throw ParseError(t.line, "unknown dialog option '" + t.text + "'");
            }
        }
        // A script that ends before END does not loop here: Control asks for a word, finds none
        // and throws.
        while (!(m_lex.Peek().kind == Token::Word && m_lex.Peek().text == "END"))
            d.controls.push_back(Control());
        m_lex.Next();
        if (!m_out.dialogs.emplace(d.id, d).second)
            throw ParseError(line, "dialog " + std::to_string(d.id) + " defined twice");
    }

    res::ControlTemplate Control() {
        Token t = Word();
        res::ControlTemplate c;
        bool known = false;
        for (const auto& k : kKinds)
            if (t.text == k.word) {
                c.kind = k.kind;
                known = true;
            }
        if (!known)
            throw ParseError(t.line, "unknown control '" + t.text + "'");
        // The text is optional and its comma goes with it: LTEXT "Name", 10, 5, 5, 40, 8 and LTEXT
        // 10, 5, 5, 40, 8 both give the id 10.
        if (m_lex.Peek().kind == Token::String) {
            c.text = m_lex.Next().text;
            Comma();
        }
        c.id = Coord(Number());
        Comma();
        c.x = Coord(Number());
        Comma();
        c.y = Coord(Number());
        Comma();
        c.cx = Coord(Number());
        Comma();
        c.cy = Coord(Number());
        if (Accept(Token::Comma))
            c.style = Flags(kControlFlags);
        return c;
    }

    void Picture(const std::string& name, int line) {
        // A relative name is looked up from the base directory; an absolute one replaces it, as
        // operator/ does for paths.
        std::filesystem::path file = m_base / Expect(Token::String, "a file name").text;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw ParseError(line, "cannot read " + file.string());
        // The bytes are taken as they are; whether they begin like a PNG file is tested later, in
        // WriteModule.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        m_inputs.push_back(file);
        if (!m_out.pictures.emplace(name, std::move(bytes)).second)
            throw ParseError(line, "picture " + name + " defined twice");
    }

    Lexer m_lex;
    std::filesystem::path m_base;
    ModuleContent& m_out;
    std::vector<std::filesystem::path>& m_inputs;
    // Null when the caller does not want the names; the checks for duplicates work from the two
    // maps below either way.
    StringNames* m_names;
    // Over every string table of the script, for the checks of StringTable.
    std::map<std::string, uint16_t> m_nameIds;
    StringNames m_idNames;
};

} // namespace

bool ParseScript(std::string_view text, const std::filesystem::path& baseDir, ModuleContent& out,
                 std::vector<std::filesystem::path>& inputs, std::string& why,
                 StringNames* names) {
    // The parser is built inside the try because its lexer can throw on the first token.
    // Exceptions of other types pass on to the caller.
    try {
        Parser p(text, baseDir, out, inputs, names);
        p.Run();
        return true;
    } catch (const ParseError& e) {
        why = e.what();
        return false;
    }
}

} // namespace rc
