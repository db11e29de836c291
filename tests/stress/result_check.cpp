// Checks the result files one run of the example program left in a
// directory: the solution file (stream form) and its cost file are both
// there or both missing; when there, the permutation is one of the data
// file's size, its cost recomputed from the data equals the number in the
// solution file and in the cost file; no temporary file of an unfinished
// write is left; every line of the log file is complete.
//
// Usage: result_check DIR DATAFILE SOLUTIONNAME LOGNAME
// Prints "absent", "consistent <cost>" or one line per fault beginning
// "INCONSISTENT"; exit status 0 unless a fault was found.
#include <dirent.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"

namespace {

bool Exists(const std::string& path)
{
    std::ifstream in(path);
    return in.is_open();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: result_check DIR DATAFILE SOLUTIONNAME LOGNAME\n";
        return 2;
    }
    const std::string dir = argv[1], data = argv[2], solname = argv[3], logname = argv[4];
    std::vector<std::string> faults;

    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.find(".tmp") != std::string::npos) faults.push_back("left over: " + name);
        }
        closedir(d);
    }

    const std::string log = ReadAll(dir + "/" + logname);
    if (!log.empty() && log.back() != '\n') faults.push_back("log file ends in a half line");

    const std::string sol = dir + "/" + solname, cost = sol + ".cost";
    const bool have_sol = Exists(sol), have_cost = Exists(cost);
    std::string verdict = "absent";
    if (have_sol != have_cost) {
        faults.push_back(have_sol ? "solution file without cost file" : "cost file without solution file");
    } else if (have_sol) {
        std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
        std::streambuf* old = std::cout.rdbuf(nullptr);
        problem->ReadProblemData(data.c_str());
        std::cout.rdbuf(old);
        std::istringstream in(ReadAll(sol));
        int n = 0;
        long long header = -1;
        in >> n >> header;
        int size = 0;
        std::ifstream(data) >> size;
        if (n != size) {
            faults.push_back("solution of size " + std::to_string(n));
        } else {
            std::vector<int> p(static_cast<size_t>(n));
            std::vector<bool> seen(static_cast<size_t>(n), false);
            bool valid = true;
            for (int& v : p) {
                if (!(in >> v) || v < 0 || v >= n || seen[static_cast<size_t>(v)]) {
                    valid = false;
                    break;
                }
                seen[static_cast<size_t>(v)] = true;
            }
            if (!valid) {
                faults.push_back("solution file holds no permutation");
            } else {
                const int full = problem->FullCost(p.data());
                if (header != full)
                    faults.push_back("solution file says " + std::to_string(header) + ", the data give " +
                                     std::to_string(full));
                std::istringstream c(ReadAll(cost));
                double stored = -1;
                if (!(c >> stored)) {
                    faults.push_back("cost file holds no number");
                } else if (static_cast<float>(stored) != static_cast<float>(full)) {
                    std::ostringstream m;
                    m << "cost file says " << stored << ", the data give " << full;
                    faults.push_back(m.str());
                }
                verdict = "consistent " + std::to_string(full);
            }
        }
    }
    for (const std::string& f : faults) std::cout << "INCONSISTENT " << f << "\n";
    if (faults.empty()) std::cout << verdict << "\n";
    return faults.empty() ? 0 : 1;
}
