// Writes the installed launcher entry: the template with "@MQ_EXEC@" replaced by the Exec value
// that starts the installed program. Run at install time, when the install prefix is known.
// Usage: mq_desktop_entry_gen <template> <installed program> <output>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/desktop_entry.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Failed to write the launcher entry: usage: mq_desktop_entry_gen <template> <program> <output>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::cerr << "Failed to read the launcher entry's template " << argv[1] << "\n";
        return 1;
    }
    auto exec = mq::desktop_entry_exec(argv[2]);
    if (!exec) {
        std::cerr << "Failed to write the launcher entry: " << exec.error() << "\n";
        return 1;
    }
    const std::string placeholder = "@MQ_EXEC@";
    for (auto at = entry.find(placeholder); at != std::string::npos; at = entry.find(placeholder, at + exec.value().size())) {
        entry.replace(at, placeholder.size(), exec.value());
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << entry;
    out.close();
    if (!out) {
        std::cerr << "Failed to write the launcher entry " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
