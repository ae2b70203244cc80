// The naming rule of docs/ARCHITECTURE.md that a program can check: the private and protected
// data members of a class declared in a header are F + PascalCase, and no name of the program's
// own ends in an underscore. Run by CTest with the source root as its argument; prints each
// place that breaks the rule and fails when there is one.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program's folders: those of the tree with a CMakeLists.txt, but the tools, the tests, the
// benchmarks, the fuzz targets, the package and the builds, whose names may be lowerCamel.
bool ProgramFolder(const fs::path& Folder) {
    const std::string Name = Folder.filename().string();
    for (const char* Other : {"tools", "tests", "bench", "fuzz", "packaging"})
        if (Name == Other)
            return false;
    return Name.rfind("build", 0) != 0 && fs::exists(Folder / "CMakeLists.txt");
}

// What the lines of a header are inside: a class or struct (with its access), or anything else
// between braces (a function's body, an enum, an initializer), where nothing is checked.
struct TScope {
    bool Class = false;
    bool Checked = false; // private or protected
};

std::string WithoutComment(const std::string& Line) {
    const auto At = Line.find("//");
    return At == std::string::npos ? Line : Line.substr(0, At);
}

int Count(const std::string& Text, char C) {
    int N = 0;
    for (char X : Text)
        N += X == C;
    return N;
}

// A data member's declaration on one line: its name, or empty for anything else.
std::string MemberName(const std::string& Code) {
    static const std::regex NotMember(
        R"(^\s*(using|typedef|friend|static|enum|class|struct|return|template|public|private|protected|Q_)\b)");
    static const std::regex Member(
        R"(^\s*[A-Za-z_][\w:<>,\s\*&\(\)]*[\s\*&>]([A-Za-z_]\w*)\s*(=[^;]*|\{[^;]*\}|\[[^\]]*\])?\s*;\s*$)");
    if (std::regex_search(Code, NotMember))
        return {};
    std::smatch M;
    if (!std::regex_match(Code, M, Member))
        return {};
    // A function: its parameters close just before the end (const, override, = 0 ...).
    static const std::regex Function(
        R"(\)\s*(const)?\s*(override|final|noexcept)?\s*(=\s*\w+)?\s*;\s*$)");
    if (std::regex_search(Code, Function))
        return {};
    return M[1];
}

// Members whose names the system itself fixes (the link's mailbox, event, time base and
// terminate request).
bool FixedName(const std::string& Name) {
    for (const char* Fixed : {"Frames", "FrameEvent", "FrameLock", "TimeBase", "Terminated"})
        if (Name == Fixed)
            return true;
    return false;
}

void CheckHeader(const fs::path& File, std::vector<std::string>& Faults) {
    std::ifstream In(File);
    std::vector<TScope> Scopes;
    static const std::regex ClassHead(R"(^\s*(class|struct)\s+\w+[^;]*\{\s*$)");
    static const std::regex Access(R"(^\s*(public|private|protected)\s*:)");
    std::string Line;
    for (int Number = 1; std::getline(In, Line); ++Number) {
        const std::string Code = WithoutComment(Line);
        std::smatch M;
        if (std::regex_search(Code, M, Access) && !Scopes.empty() && Scopes.back().Class) {
            Scopes.back().Checked = M[1] != "public";
            continue;
        }
        if (std::regex_match(Code, M, ClassHead)) {
            Scopes.push_back({true, M[1] == "class"});
            continue;
        }
        if (!Scopes.empty() && Scopes.back().Class && Scopes.back().Checked &&
            Count(Code, '{') == Count(Code, '}')) {
            const std::string Name = MemberName(Code);
            if (!Name.empty() && !FixedName(Name) &&
                !std::regex_match(Name, std::regex("F[A-Z]\\w*")))
                Faults.push_back(File.string() + ":" + std::to_string(Number) + ": member " + Name +
                                 " is not F + PascalCase");
        }
        for (int Open = Count(Code, '{') - Count(Code, '}'); Open > 0; --Open)
            Scopes.push_back({});
        for (int Close = Count(Code, '}') - Count(Code, '{'); Close > 0 && !Scopes.empty(); --Close)
            Scopes.pop_back();
    }
}

void CheckUnderscores(const fs::path& File, std::vector<std::string>& Faults) {
    std::ifstream In(File);
    static const std::regex Trailing(R"(\b[A-Za-z]\w*[A-Za-z0-9]_\b)");
    std::string Line;
    for (int Number = 1; std::getline(In, Line); ++Number) {
        const std::string Code = WithoutComment(Line);
        if (Code.find('"') != std::string::npos)
            continue; // a text may hold anything
        std::smatch M;
        if (std::regex_search(Code, M, Trailing))
            Faults.push_back(File.string() + ":" + std::to_string(Number) + ": " + M.str() +
                             " ends in an underscore");
    }
}

} // namespace

int main(int Argc, char** Argv) {
    if (Argc != 2) {
        std::cerr << "usage: naming SOURCE-ROOT\n";
        return 2;
    }
    const fs::path Root = Argv[1];
    std::vector<std::string> Faults;
    int Files = 0;
    for (const auto& Top : fs::directory_iterator(Root)) {
        if (!Top.is_directory() || !ProgramFolder(Top.path()))
            continue;
        for (const auto& Entry : fs::recursive_directory_iterator(Top.path())) {
            const fs::path& P = Entry.path();
            if (P.extension() == ".h")
                CheckHeader(P, Faults);
            if (P.extension() == ".h" || P.extension() == ".cpp") {
                CheckUnderscores(P, Faults);
                ++Files;
            }
        }
    }
    if (Files == 0) {
        std::cerr << "no sources below " << Root << "\n";
        return 2;
    }
    for (const std::string& Fault : Faults)
        std::cout << Fault << "\n";
    std::cout << Files << " files, " << Faults.size() << " names against the rule\n";
    return Faults.empty() ? 0 : 1;
}
