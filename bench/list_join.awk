# The reference for the sizing benchmark: the package's files joined with the title list's
# items by a hash of the paths (case folded), as a plain tool would do it.
BEGIN { FS = "\t" }
NR == FNR { if ($1 == "ITEM") recorded[toupper($2)] = $3; next }
toupper($0) in recorded { found++ }
END { print found + 0 }
