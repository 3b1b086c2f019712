// A shared library loaded the way a host loads it, with its exports looked
// up by name (and, on Windows, by ordinal). Library_posix.cpp and
// Library_win.cpp implement it.
#pragma once

namespace quorvane::test {

class Library {
public:
    // path: the file to load (on Windows a DLL name the loader searches for).
    explicit Library(const char* path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    void* Symbol(const char* name) const;
    // The export at an ordinal; null where the platform has no ordinals.
    void* ByOrdinal(int ordinal) const;
    static bool HasOrdinals();

private:
    void* module_ = nullptr;
};

}  // namespace quorvane::test
