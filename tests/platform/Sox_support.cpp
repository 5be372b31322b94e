#include "tests/platform/Sox_support.h"
#include "tests/foundation/BoundedWait.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<std::string> SoxLinear() {
    return {"-t", "raw", "-r", "8000", "-c", "1", "-e", "signed-integer", "-b", "16"};
}

std::vector<std::string> SoxMuLaw() {
    return {"-t", "raw", "-r", "8000", "-c", "1", "-e", "mu-law", "-b", "8"};
}

bool RunSox(const std::vector<std::string>& inputFormat, const std::string& input,
            const std::vector<std::string>& outputFormat, const std::vector<std::string>& effects,
            std::string* output, std::string* error) {
    char folder[] = "/tmp/zel-sox-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        *error = "no temporary folder";
        return false;
    }
    std::string in = std::string(folder) + "/in.raw";
    std::string out = std::string(folder) + "/out.raw";
    bool reads = !(inputFormat.size() == 1 && inputFormat[0] == "-n");
    std::vector<std::string> args = {"sox", "-D", "-V1"};
    args.insert(args.end(), inputFormat.begin(), inputFormat.end());
    if (reads) {
        args.push_back(in);
    }
    args.insert(args.end(), outputFormat.begin(), outputFormat.end());
    args.push_back(out);
    args.insert(args.end(), effects.begin(), effects.end());
    bool ok = !reads || WriteBytes(in, input);
    int status = -1;
    if (ok) {
        pid_t child = fork();
        if (child == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execvp("sox", argv.data());
            _exit(127);
        }
        ok =
            child > 0 && WaitChild(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (ok) {
        *output = ReadFile(out);
    } else {
        std::ostringstream why;
        why << "sox failed (status " << status << "; is the sox package installed?)";
        *error = why.str();
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    return ok;
}
