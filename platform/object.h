#pragma once
// The framework's base object: a virtual destructor and a run-time class name.

class CObject {
  public:
    virtual ~CObject() = default;
    virtual const char* GetRuntimeClassName() const { return "CObject"; }
};

// Declares the run-time class name of a data class.
#define QEVO_DECLARE_RUNTIME_CLASS(name)                                                        \
    const char* GetRuntimeClassName() const override { return #name; }
