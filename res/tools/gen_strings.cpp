// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: turns res/strings.tsv into the C++ table that strings.cpp looks texts up in.
// Usage: gen_strings <strings.tsv> <output.cpp>
// Any malformed row stops the build with the line number, so a broken table never ships.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 7;
// Column order of the table; the id columns precede the texts in the same language order.
constexpr int kJapanese = 2;
constexpr int kEnglish = 1;
constexpr int kChinese = 0;

struct Row {
    int ids[3] = {0, 0, 0}; // ja, en, zh; 0 = none
    std::string texts[3];   // ja, en, zh
    int line = 0;
};

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

bool parseId(const std::string& text, int& out)
{
    if (text.empty()) {
        out = 0;
        return true;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out > 0 && out <= 65535;
}

// Octal escapes cannot swallow the characters that follow them (three digits at most), so
// every byte outside printable ASCII can be written without caring about its neighbours.
std::string cppLiteral(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    out += '"';
    return out;
}

bool validUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xe  ? 2
                    : (c >> 3) == 0x1e ? 3
                                       : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 0x2)
                return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

int fail(const std::string& file, int line, const std::string& what)
{
    std::cerr << file << ":" << line << ": " << what << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: gen_strings <strings.tsv> <output.cpp>\n";
        return 2;
    }
    const std::string inName = argv[1];
    std::ifstream in(inName, std::ios::binary);
    if (!in)
        return fail(inName, 0, "cannot open");

    std::vector<Row> rows;
    std::map<int, std::pair<int, int>> ids; // id -> (row, language number)
    std::string line;
    int lineNo = 0;
    bool header = true;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            return fail(inName, lineNo, "carriage return in the table (save it with LF endings)");
        if (line.empty() || line[0] == '#')
            continue;
        if (header) { // the column names
            header = false;
            continue;
        }
        auto fields = splitTabs(line);
        if (static_cast<int>(fields.size()) != kColumns)
            return fail(inName, lineNo,
                        "expected 7 tab-separated columns, found " + std::to_string(fields.size()));
        Row row;
        row.line = lineNo;
        bool anyId = false;
        for (int k = 0; k < 3; ++k) {
            if (!parseId(fields[static_cast<std::size_t>(k)], row.ids[k]))
                return fail(inName, lineNo, "bad id '" + fields[static_cast<std::size_t>(k)] + "'");
            row.texts[k] = fields[static_cast<std::size_t>(k + 3)];
            if (!validUtf8(row.texts[k]))
                return fail(inName, lineNo, "text is not UTF-8");
            anyId = anyId || row.ids[k] != 0;
            if (row.ids[k] != 0 && row.texts[k].empty())
                return fail(inName, lineNo, "id " + std::to_string(row.ids[k]) + " has no text");
        }
        if (!anyId)
            return fail(inName, lineNo, "row without an id");
        const int languages[3] = {kJapanese, kEnglish, kChinese};
        for (int k = 0; k < 3; ++k) {
            if (row.ids[k] == 0)
                continue;
            auto [it, fresh] = ids.emplace(
                row.ids[k], std::make_pair(static_cast<int>(rows.size()), languages[k]));
            if (!fresh)
                return fail(
                    inName, lineNo,
                    "id " + std::to_string(row.ids[k]) + " already used on line " +
                        std::to_string(rows[static_cast<std::size_t>(it->second.first)].line));
        }
        rows.push_back(std::move(row));
    }

    std::ostringstream out;
    out << "// Generated from strings.tsv by gen_strings; do not edit.\n"
        << "#include \"res/strings_table.h\"\n\n"
        << "namespace norvelo::strings_table {\n\n"
        << "using namespace std::string_view_literals;\n\n"
        << "const Row kRows[] = {\n";
    for (const auto& row : rows) {
        out << "    {" << cppLiteral(row.texts[0]) << "sv, " << cppLiteral(row.texts[1]) << "sv, "
            << cppLiteral(row.texts[2]) << "sv},\n";
    }
    out << "};\nconst std::size_t kRowCount = " << rows.size() << ";\n\n"
        << "const IdEntry kIds[] = {\n";
    for (const auto& [id, where] : ids)
        out << "    {" << id << ", " << where.first << ", " << where.second << "},\n";
    out << "};\nconst std::size_t kIdCount = " << ids.size() << ";\n\n"
        << "} // namespace norvelo::strings_table\n";

    const std::string outName = argv[2];
    std::ofstream file(outName, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file)
        return fail(outName, 0, "cannot write");
    return 0;
}
