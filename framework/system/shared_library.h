#pragma once
// A system library opened on first use instead of at the program's start: the dynamic loader
// then maps and relocates it (and the libraries it needs) only for a run that uses it. The
// transfers, the archive reader and the SVG renderer each keep their library this way; a start
// that fetches, unpacks and draws nothing pays for none of them.
//
// A library's functions are listed once, as an X-macro, and gathered into a table of pointers
// of the functions' own types:
//
//   #define CF_CURL_FUNCTIONS(X) X(curl_easy_init) X(curl_easy_cleanup)
//   struct CurlFunctions { CF_CURL_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER) };
//   const CurlFunctions* curl = LoadLibraryFunctions<CurlFunctions>("libcurl.so.4",
//       [](SharedLibrary& library, CurlFunctions& table) {
//           return CF_CURL_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; });
//
// Any thread may ask; the first one opens the library, the others wait for it.

#include <string>

class SharedLibrary {
public:
    explicit SharedLibrary(const char* fileName) : fileName(fileName) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library; false (with the loader's reason in Error()) when it cannot be opened.
    bool Open();
    // A function or object of the library or of a library it needs; null when there is none.
    void* Find(const char* symbol) const;
    const std::string& Error() const { return error; }

private:
    const char* fileName;
    void* handle = nullptr;
    std::string error;
};

#define CF_LIBRARY_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define CF_LIBRARY_FIND_FUNCTION(name) (table.name = reinterpret_cast<decltype(&::name)>(library.Find(#name))) != nullptr &&

// The table of a library's functions, filled once by `fill` (which returns false when one is
// missing); null when the library cannot be opened or lacks a function, with the reason in
// `*error` when it is given. "Once" is per Table and per `fill` type, and every lambda has a
// type of its own: a library's table is asked for through one function of its own (LoadCurl).
template <class Table, class Fill>
const Table* LoadLibraryFunctions(const char* fileName, Fill fill, std::string* error = nullptr)
{
    struct Loaded {
        Table table;
        bool complete = false;
        std::string reason;
    };
    static const Loaded loaded = [&] {
        Loaded result;
        SharedLibrary library(fileName);
        if (!library.Open())
            result.reason = library.Error();
        else if (!(result.complete = fill(library, result.table)))
            result.reason.append(fileName).append(" lacks a function this program uses");
        return result;
    }();
    if (error)
        *error = loaded.reason;
    return loaded.complete ? &loaded.table : nullptr;
}
