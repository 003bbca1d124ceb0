#include "vorncommand.h"

#include "bitstreammessages.h"
#include "bytebuffers.h"
#include "cpunicodeconverter.h"
#include "descriptoroutputbuffer.h"
#include "dictmessages.h"
#include "hostmessages.h"
#include "hosttext.h"
#include "hostwrite.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "recordinghandler.h"
#include "stddictionaryinfo.h"
#include "treebuildinghandler.h"
#include "vornmessages.h"
#include "vornthrowcore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "usage: vorn parse     --plugin PATH [--dictionary FILE] [options] INPUT\n"
    "       vorn write     --plugin PATH [--dictionary FILE] [options] [--output FILE] INPUT\n"
    "       vorn roundtrip --plugin PATH [--dictionary FILE] [options] INPUT\n"
    "       vorn --help\n"
    "\n"
    "Runs a message-format plug-in over INPUT (a file, or - for standard input) the way the host does.\n"
    "  parse      prints the logical message tree the plug-in's events build\n"
    "  write      parses INPUT and writes its tree back out (standard output or --output)\n"
    "  roundtrip  parses, writes and reports 'identical' or the offset of the first difference\n"
    "\n"
    "options:\n"
    "  --plugin PATH         the plug-in's shared library\n"
    "  --dictionary FILE     the serialised message dictionary the plug-in's descriptor loads\n"
    "                        (default: none, for a plug-in that parses without one)\n"
    "  --logical FILE        the message set's logical dictionary, when the plug-in's dictionary\n"
    "                        holds only its own format's tables (Quill); it names the messages\n"
    "                        and the tree's nodes (default: the --dictionary file)\n"
    "  --message NAME        the message to parse (default: none named; the plug-in decides)\n"
    "  --property KEY=VALUE  a message property such as ccsid=1200 or encoding=17; repeatable\n"
    "  --events              parse: print the events, one a line, instead of the tree\n"
    "  --detail              parse: also print each node's kind, identifiers, indexes and\n"
    "                        worker information after its name and value (not with --events)\n"
    "  --output FILE         write: the file to write to\n"
    "\n"
    "exit status: 0 success (roundtrip: identical), 1 roundtrip differs, 2 usage error or failure\n"
    "(a parse that leaves bytes of INPUT unparsed is a failure, and so is a write that leaves values\n"
    "of the tree unwritten)\n";

const char* const FILE_NAME = "vorncommand";

struct Options {
    std::string command;
    std::string plugin;
    std::string dictionary;
    std::string logical;
    std::string message;
    std::vector<std::pair<std::string, std::string>> properties;
    bool events = false;
    bool detail = false;
    std::string output;
    std::string input;
};

// The keys of the numbers the host, the dictionary loader and the code
// pages throw; the plug-ins' own come from the common table.
const char* keyForNumber(uint32_t number)
{
    struct Key {
        uint32_t number;
        const char* key;
    };
    static const Key keys[] = {
        {HOST_EVENT_OUT_OF_PLACE, "HOST_EVENT_OUT_OF_PLACE"},
        {HOST_END_MISMATCH, "HOST_END_MISMATCH"},
        {HOST_FILE_ERROR, "HOST_FILE_ERROR"},
        {HOST_PLUGIN_ERROR, "HOST_PLUGIN_ERROR"},
        {HOST_UNKNOWN_MESSAGE, "HOST_UNKNOWN_MESSAGE"},
        {HOST_UNPARSED_BYTES, "HOST_UNPARSED_BYTES"},
        {HOST_TREE_NOT_WRITTEN, "HOST_TREE_NOT_WRITTEN"},
        {DICT_LOAD_TRUNCATED, "DICT_LOAD_TRUNCATED"},
        {DICT_LOAD_BAD_HEADER, "DICT_LOAD_BAD_HEADER"},
        {DICT_LOAD_BAD_TABLE_NUMBER, "DICT_LOAD_BAD_TABLE_NUMBER"},
        {DICT_LOAD_BAD_ENTRY_SIZE, "DICT_LOAD_BAD_ENTRY_SIZE"},
        {DICT_LOAD_BAD_ROW_COUNT, "DICT_LOAD_BAD_ROW_COUNT"},
        {DICT_LOAD_BAD_COLUMN_OFFSET, "DICT_LOAD_BAD_COLUMN_OFFSET"},
        {DICT_LOAD_UNTERMINATED_TEXT, "DICT_LOAD_UNTERMINATED_TEXT"},
        {DICT_LOAD_BAD_COLUMN_TYPE, "DICT_LOAD_BAD_COLUMN_TYPE"},
        {DICT_LOAD_TRAILING_DATA, "DICT_LOAD_TRAILING_DATA"},
        {CP_TXTBUF_INPUT_DATA_TOO_SHORT, "CP_TXTBUF_INPUT_DATA_TOO_SHORT"},
        {CP_CONV_UNKNOWN_CODEPAGE, "CP_CONV_UNKNOWN_CODEPAGE"},
        {CP_CONV_INVALID_BYTES, "CP_CONV_INVALID_BYTES"},
        {CP_CONV_UNMAPPABLE_TEXT, "CP_CONV_UNMAPPABLE_TEXT"},
        {CP_CONV_OUTPUT_TOO_SMALL, "CP_CONV_OUTPUT_TOO_SMALL"},
        {CP_TXTBUF_OUTPUT_ERROR, "CP_TXTBUF_OUTPUT_ERROR"},
        {CP_TXTBUF_INVALID_LENGTH, "CP_TXTBUF_INVALID_LENGTH"},
    };
    if (const VornMessage* m = vornMessageForNumber(number)) return m->key;
    for (const Key& k : keys)
        if (k.number == number) return k.key;
    return nullptr;
}

// Fails with a numbered error; line is where the failure was found.
template <class... A>
[[noreturn]] void fail(int line, const char* function, const char* key, uint32_t number, const A&... inserts)
{
    vornThrow<VornParserException>(nullptr, FILE_NAME, line, function, key, number, inserts...);
}

// Closes a file descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : iFd(fd) {}
    ~FileDescriptor()
    {
        if (iFd >= 0) ::close(iFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return iFd; }

private:
    int iFd;
};

const size_t READ_CHUNK = 1 << 16;

[[noreturn]] void cannotRead(int line, const std::string& path, const char* why)
{
    fail(line, "readFile", "HOST_FILE_ERROR", HOST_FILE_ERROR, "Cannot read file", path.c_str(), why);
}

// Appends n bytes to bytes; offsets and lengths are 32-bit throughout.
void appendRead(std::vector<unsigned char>& bytes, const unsigned char* chunk, size_t n, const std::string& path)
{
    if (bytes.size() + n > static_cast<size_t>(INT32_MAX)) cannotRead(__LINE__, path, "over 2 GB");
    bytes.insert(bytes.end(), chunk, chunk + n);
}

// The whole of a file, or of in for "-". A regular file is read into a
// buffer of its size, so that a file-sized input is neither grown nor
// copied on the way in.
std::vector<unsigned char> readFile(const std::string& path, std::istream& in)
{
    std::vector<unsigned char> bytes;
    unsigned char chunk[READ_CHUNK];
    if (path == "-") {
        while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk) || in.gcount() > 0)
            appendRead(bytes, chunk, size_t(in.gcount()), path);
        if (in.bad()) cannotRead(__LINE__, path, "read failed");
        return bytes;
    }
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) cannotRead(__LINE__, path, std::strerror(errno));
    struct stat status;
    if (::fstat(file.get(), &status) != 0) cannotRead(__LINE__, path, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) cannotRead(__LINE__, path, std::strerror(EISDIR));
    if (S_ISREG(status.st_mode)) {
        if (status.st_size > INT32_MAX) cannotRead(__LINE__, path, "over 2 GB");
        bytes.reserve(static_cast<size_t>(status.st_size));
    }
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            cannotRead(__LINE__, path, std::strerror(errno));
        }
        appendRead(bytes, chunk, static_cast<size_t>(n), path);
    }
    return bytes;
}

// Returns false (with the reason in why) for a command line that does not fit.
bool parseOptions(int argc, const char* const* argv, Options& o, std::string& why)
{
    if (argc < 2) {
        why = "no command given";
        return false;
    }
    o.command = argv[1];
    if (o.command == "--help" || o.command == "-h" || o.command == "help") {
        o.command = "help";
        return true;
    }
    if (o.command != "parse" && o.command != "write" && o.command != "roundtrip") {
        why = "unknown command '" + o.command + "'";
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                why = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            o.command = "help";
            return true;
        } else if (arg == "--plugin") {
            if (!value(o.plugin)) return false;
        } else if (arg == "--dictionary") {
            if (!value(o.dictionary)) return false;
        } else if (arg == "--logical") {
            if (!value(o.logical)) return false;
        } else if (arg == "--message") {
            if (!value(o.message)) return false;
        } else if (arg == "--output" && o.command == "write") {
            if (!value(o.output)) return false;
        } else if (arg == "--events" && o.command == "parse") {
            o.events = true;
        } else if (arg == "--detail" && o.command == "parse") {
            o.detail = true;
        } else if (arg == "--property") {
            std::string pair;
            if (!value(pair)) return false;
            size_t eq = pair.find('=');
            if (eq == 0 || eq == std::string::npos) {
                why = "--property needs KEY=VALUE, not '" + pair + "'";
                return false;
            }
            o.properties.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (arg.size() > 1 && arg[0] == '-') {
            why = "unknown option '" + arg + "' for " + o.command;
            return false;
        } else if (o.input.empty()) {
            o.input = arg;
        } else {
            why = "more than one input given";
            return false;
        }
    }
    if (o.plugin.empty()) why = "--plugin is required";
    else if (o.input.empty()) why = "no input given";
    else if (!o.message.empty() && o.dictionary.empty() && o.logical.empty())
        why = "--message needs the dictionary that names it (--dictionary or --logical)";
    else if (o.events && o.detail)
        why = "--events and --detail do not go together: --events prints the events, not the tree";
    return why.empty();
}

const char* textOf(const std::vector<unsigned char>& bytes) { return reinterpret_cast<const char*>(bytes.data()); }

VornWstring wide(const std::string& utf8)
{
    // Command-line texts are UTF-8; the properties and names are UTF-16.
    std::vector<unsigned short> units(utf8.size() + 1);
    int length = static_cast<int>(units.size());
    CPUnicodeConverter::fromLocalToUnicode(units.data(), &length, utf8.data(), static_cast<int>(utf8.size()));
    VornWstring text;
    if (length > 0) text.assignInternal(units.data(), static_cast<unsigned int>(length), 0);
    return text;
}

void setProperty(MessageInfo& info, const std::string& key, const std::string& value)
{
    // An integer when the whole value is one; a text otherwise.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(value.c_str(), &end, 0);
    if (!value.empty() && end && *end == 0 && errno == 0)
        info.setProperty(wide(key), static_cast<int64_t>(number));
    else
        info.setProperty(wide(key), wide(value));
}

// "the dictionary names A, B, ...": the first ten, and how many in all when
// there are more (below).
std::string messageList(const std::vector<std::string>& names);

// Everything one run needs, ended in the right order whatever fails.
class Session {
public:
    explicit Session(const Options& o) : iOptions(o), iOwner(wide("vorn"), wide("vorn"), wide("vorn")) {}
    ~Session()
    {
        if (iWorker) iWorker->release(true);
        if (iDescriptor) iDescriptor->release();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void open(std::istream& in)
    {
        static const char* const function = "Session::open";
        if (!iLoader.load(iOptions.plugin))
            fail(__LINE__, function, "HOST_PLUGIN_ERROR", HOST_PLUGIN_ERROR, "Plug-in cannot be used",
                 iOptions.plugin.c_str(), iLoader.error().c_str());
        // Without a dictionary the worker is given no descriptor: a plug-in
        // that parses without one (XML documents that define themselves)
        // needs none.
        std::vector<unsigned char> dictionary;
        if (!iOptions.dictionary.empty()) {
            dictionary = readFile(iOptions.dictionary, in);
            iDescriptor = iLoader.factory()->createDescriptor();
            if (!iDescriptor)
                fail(__LINE__, function, "HOST_PLUGIN_ERROR", HOST_PLUGIN_ERROR, "Plug-in cannot be used",
                     iOptions.plugin.c_str(), "its factory created no descriptor");
            iDescriptor->FromQLBuffer(textOf(dictionary), static_cast<unsigned int>(dictionary.size()), false);
        }
        // The host's own view of the dictionary names the nodes. A plug-in's
        // dictionary may carry tables the standard dictionary does not know:
        // then the tree goes without names, unless the message set's logical
        // dictionary is given beside it.
        if (!iOptions.logical.empty()) {
            std::vector<unsigned char> logical = readFile(iOptions.logical, in);
            iNames.FromQLBuffer(textOf(logical), static_cast<unsigned int>(logical.size()), false);
            iNames.populateMaps();
            iHaveNames = true;
            // The descriptor names messages and elements in its errors by it.
            if (iDescriptor) iDescriptor->setBaseDictionary(&iNames);
        } else if (iDescriptor) {
            try {
                iNames.FromQLBuffer(textOf(dictionary), static_cast<unsigned int>(dictionary.size()), false);
                iNames.populateMaps();
                iHaveNames = true;
            } catch (const VornException&) {
                iHaveNames = false;
            }
        }
        if (!iOptions.message.empty()) findMessage();
        for (const auto& p : iOptions.properties) setProperty(iInfo, p.first, p.second);
        iWorker = iLoader.factory()->createBitstreamWorker(&iOwner);
        if (!iWorker)
            fail(__LINE__, function, "HOST_PLUGIN_ERROR", HOST_PLUGIN_ERROR, "Plug-in cannot be used",
                 iOptions.plugin.c_str(), "its factory created no worker");
        if (iDescriptor) iWorker->setWireFormatDescriptor(iDescriptor);
        iInput.reset(new ByteInputBuffer(readFile(iOptions.input, in)));
    }

    // Parses the input into the sink, step by step.
    void parse(AnsweringHandler& sink)
    {
        sink.setWorker(iWorker);
        iWorker->initializeParse(iMessageId, &iInfo, iMessageIndex);
        iWorker->setFIHandler(&sink);
        iWorker->parseFirst(iInput.get(), nullptr, false, 0, -1);
        while (iWorker->hasNext()) iWorker->parseNext();
    }

    // Parses the input into a tree; fails unless the message ended.
    void parseTree(TreeBuildingHandler& sink)
    {
        parse(sink);
        if (!sink.complete())
            fail(__LINE__, "Session::parseTree", "HOST_EVENT_OUT_OF_PLACE", HOST_EVENT_OUT_OF_PLACE,
                 "Event out of place in the message tree", "end of parse",
                 !sink.tree().empty() ? "the message did not end" : "no message started");
    }

    // Fails when the parse ended before the end of the input: the input was
    // not the message (or not in the code page and byte order it was read
    // in), or more followed it. A worker that does not count the bytes it
    // parsed (the XML worker answers -1) is taken at its word.
    void checkAllParsed() const
    {
        const int32_t parsed = iWorker->getNumBytesParsed();
        const int32_t length = iInput->getLength();
        if (parsed < 0 || parsed >= length) return;
        const std::string left =
            std::to_string(length - parsed) + " bytes from offset " + std::to_string(parsed) + " were not parsed";
        fail(__LINE__, "Session::checkAllParsed", "HOST_UNPARSED_BYTES", HOST_UNPARSED_BYTES,
             "Input not parsed to its end", left.c_str());
    }

    // Writes the tree into out, which is made ready for about the input's
    // size; fails when the writer left values of the tree unwritten (a node
    // it had no place for), before anything is shown.
    void write(MessageTree& tree, ByteOutputBuffer& out)
    {
        bool flag = false;
        out.expect(iInput->bytes().size() + iInput->bytes().size() / 8 + 4096);
        iWorker->initializeWrite(&iInfo, iInput.get(), &iInfo, &flag);
        writeMessageTree(*iWorker, tree, &out);
    }

    const std::vector<unsigned char>& input() const { return iInput->bytes(); }
    // The dictionary that names the tree's nodes: the one loaded beside the
    // plug-in's, else the descriptor's own view of the message set (an XML
    // descriptor is a standard dictionary with tables of its own).
    const StdDictionaryInfo* names() const
    {
        if (iHaveNames) return &iNames;
        return iDescriptor ? iDescriptor->getBaseDictionary() : nullptr;
    }

    // The names of the messages the naming dictionary holds, in its order.
    std::vector<std::string> messageNames() const
    {
        std::vector<std::string> names;
        const StdDictionaryInfo* dictionary = this->names();
        if (!dictionary) return names;
        for (int32_t i = 0; i < dictionary->iMessageDefs.getRowCount(); ++i) {
            const SMD_MESSAGE_DEFINITION& row = dictionary->iMessageDefs.getRow(i);
            if (row.name) names.push_back(vornToUtf8(VornWstring(row.name)));
        }
        return names;
    }

private:
    void findMessage()
    {
        if (iHaveNames) {
            VornWstring wanted = wide(iOptions.message);
            for (int32_t i = 0; i < iNames.iMessageDefs.getRowCount(); ++i) {
                const SMD_MESSAGE_DEFINITION& row = iNames.iMessageDefs.getRow(i);
                if (row.name && VornWstring(row.name) == wanted) {
                    iMessageId = row.messageId;
                    iMessageIndex = iNames.getTagDefIndex(row.messageId);
                    return;
                }
            }
        }
        const std::string& dictionary = iOptions.logical.empty() ? iOptions.dictionary : iOptions.logical;
        // A plug-in dictionary that holds only its own format's tables
        // (Quill's) names no messages: the logical dictionary does.
        if (iOptions.logical.empty() && (!iHaveNames || iNames.iMessageDefs.getRowCount() == 0))
            fail(__LINE__, "Session::findMessage", "HOST_UNKNOWN_MESSAGE", HOST_UNKNOWN_MESSAGE,
                 "Message not in the dictionary", iOptions.message.c_str(), dictionary.c_str(),
                 "the dictionary names no messages: --logical FILE, the message set's logical dictionary, names "
                 "them");
        // The names it has, so that a misspelt or guessed name is mended
        // from the message itself.
        fail(__LINE__, "Session::findMessage", "HOST_UNKNOWN_MESSAGE", HOST_UNKNOWN_MESSAGE,
             "Message not in the dictionary", iOptions.message.c_str(), dictionary.c_str(),
             messageList(messageNames()).c_str());
    }

    const Options& iOptions;
    VornNamedLogSource iOwner;
    PluginLoader iLoader;
    DictionaryInfo* iDescriptor = nullptr;
    StdDictionaryInfo iNames;
    bool iHaveNames = false;
    BitstreamWorker* iWorker = nullptr;
    MessageInfo iInfo;
    int32_t iMessageId = -1;
    int32_t iMessageIndex = -1;
    std::unique_ptr<ByteInputBuffer> iInput;
};

// --- the bytes around a round trip's first difference ---------------------------------------

// How many bytes are shown before the first difference and from it on.
const size_t DIFFERENCE_CONTEXT = 16;

// The length of the UTF-8 sequence a byte starts (the same reading as the
// tree print's quotedUtf8), 0 for a byte that starts none.
size_t utf8Length(unsigned char c)
{
    return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether bytes[from, to) is UTF-8 text without NUL: then it is shown as
// escaped text, otherwise in hexadecimal.
bool isText(const std::vector<unsigned char>& bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to;) {
        const size_t length = utf8Length(bytes[i]);
        if (length == 0 || bytes[i] == 0 || i + length > to) return false;
        for (size_t k = 1; k < length; ++k)
            if (!isContinuation(bytes[i + k])) return false;
        i += length;
    }
    return true;
}

// bytes[from, to): escaped text in double quotes, or hexadecimal bytes. The
// bytes before a difference are led by "... " when more come before them,
// and each side's bytes from it on are followed by " ..." when more follow;
// an empty range reads "(start)" or "(end)".
std::string windowText(const std::vector<unsigned char>& bytes, size_t from, size_t to, bool text, bool before)
{
    if (from == to) return before ? "(start)" : "(end)";
    std::string shown = before && from > 0 ? "... " : "";
    if (text) {
        shown += quotedUtf8(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(to)));
    } else {
        static const char hex[] = "0123456789ABCDEF";
        for (size_t i = from; i < to; ++i) {
            if (i > from) shown += ' ';
            shown += hex[bytes[i] >> 4];
            shown += hex[bytes[i] & 15];
        }
    }
    if (!before && to < bytes.size()) shown += " ...";
    return shown;
}

// Shows the bytes around the first difference, at offset at: those before
// it, which input and written share, then each side's from it on. Text is
// cut at whole UTF-8 characters (a character that differs is shown whole on
// both sides); when any of the bytes shown is not UTF-8 text, or is NUL,
// they are all shown in hexadecimal, cut at the offset itself.
void showDifference(std::ostream& out, const std::vector<unsigned char>& input,
                    const std::vector<unsigned char>& written, size_t at)
{
    // The start of the character at the difference: the bytes before the
    // difference are the same on both sides, so either side tells.
    size_t split = at;
    for (size_t k = 1; k <= 3 && k <= at; ++k) {
        const unsigned char c = input[at - k];
        if (isContinuation(c)) continue;
        if (utf8Length(c) > k) split = at - k;
        break;
    }
    size_t from = split > DIFFERENCE_CONTEXT ? split - DIFFERENCE_CONTEXT : 0;
    for (int k = 0; k < 3 && from > 0 && isContinuation(input[from]); ++k) --from;
    auto endOf = [&](const std::vector<unsigned char>& bytes) {
        size_t to = std::min(bytes.size(), at + DIFFERENCE_CONTEXT);
        for (int k = 0; k < 3 && to < bytes.size() && isContinuation(bytes[to]); ++k) ++to;
        return to;
    };
    size_t inputEnd = endOf(input), writtenEnd = endOf(written);
    const bool text =
        isText(input, from, split) && isText(input, split, inputEnd) && isText(written, split, writtenEnd);
    if (!text) {
        split = at;
        from = at > DIFFERENCE_CONTEXT ? at - DIFFERENCE_CONTEXT : 0;
        inputEnd = std::min(input.size(), at + DIFFERENCE_CONTEXT);
        writtenEnd = std::min(written.size(), at + DIFFERENCE_CONTEXT);
    }
    out << "  before:  " << windowText(input, from, split, text, true) << "\n"
        << "  input:   " << windowText(input, split, inputEnd, text, false) << "\n"
        << "  written: " << windowText(written, split, writtenEnd, text, false) << "\n";
}

// --- what a failure asks of the command line --------------------------------------------------

// Whether item or one of its causes carries the message number.
bool holdsNumber(const VornLog::ComplexItem& item, uint32_t number, int depth = 0)
{
    if (item.messageNumber() == number) return true;
    // Causes nest a few levels deep; the bound keeps a malformed record from
    // running away, as the print's does.
    if (depth >= 32) return false;
    for (int32_t i = 0; i < item.nestedItemCount(); ++i) {
        const VornLog::ComplexItem* nested = item.nestedItem(i);
        if (nested && holdsNumber(*nested, number, depth + 1)) return true;
    }
    return false;
}

// The message names a hint lists: the first ten, and how many in all when
// there are more.
std::string messageList(const std::vector<std::string>& names)
{
    const size_t SHOWN = 10;
    if (names.empty()) return "the dictionary names no messages";
    std::string list = "the dictionary names ";
    for (size_t i = 0; i < names.size() && i < SHOWN; ++i) list += (i ? ", " : "") + names[i];
    if (names.size() > SHOWN) list += ", ... (" + std::to_string(names.size()) + " in all)";
    return list;
}

// A line that says what to give on the command line after a failure that
// one of its options mends; empty after any other failure. The plug-ins'
// own texts say what went wrong, not which option is missing.
std::string hintFor(const VornException& e, const Options& o, const std::vector<std::string>& messages)
{
    // A plug-in that must be told the message (Lumo) and was told none.
    if (o.message.empty() && holdsNumber(e, CP_LUMO_NO_MSGID_ERROR))
        return "vorn: name the message to parse with --message NAME; " + messageList(messages) + "\n";
    // Quill, told none, looks for message 0. Its own dictionary names no
    // messages: without --logical there are none to list.
    if (o.message.empty() && holdsNumber(e, E_RekP_REKQuillMsgIdNotInQuillFile)) {
        const std::string names = messages.empty() && o.logical.empty()
                                      ? "the dictionary names no messages: --logical FILE, the message set's "
                                        "logical dictionary, names them"
                                      : messageList(messages);
        return "vorn: name the message to parse with --message NAME; " + names + "\n";
    }
    // Input read in a code page it is not in (UTF-8 unless a ccsid says
    // otherwise).
    if (holdsNumber(e, CP_CONV_INVALID_BYTES))
        return "vorn: if the input is in another code page, name it with --property ccsid=N (for example "
               "ccsid=819 for ISO 8859-1)\n";
    return std::string();
}

// --- the commands -------------------------------------------------------------------------------

// Runs the command over an opened session; returns the exit status.
int runCommand(const Options& o, Session& session, std::ostream& out)
{
    if (o.command == "parse" && o.events) {
        RecordingHandler recorder(&out);
        session.parse(recorder);
        session.checkAllParsed();
        return 0;
    }
    TreeBuildingHandler sink(session.names());
    session.parseTree(sink);
    // What was parsed is printed either way: it shows where the parse
    // stopped.
    if (o.command == "parse") {
        printTree(sink.tree(), out, o.detail ? TreeLines::DETAILED : TreeLines::BRIEF);
        session.checkAllParsed();
        return 0;
    }
    session.checkAllParsed();
    ByteOutputBuffer written;
    session.write(sink.tree(), written);
    const std::vector<unsigned char>& bytes = written.bytes();
    if (o.command == "write") {
        if (o.output.empty()) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return 0;
        }
        std::ofstream file(o.output, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file)
            fail(__LINE__, "run", "HOST_FILE_ERROR", HOST_FILE_ERROR, "Cannot write file", o.output.c_str(),
                 std::strerror(errno));
        return 0;
    }
    return compareBytes(session.input(), bytes, out);
}

// Runs the command; after a failure that an option may mend, hint says
// which.
int run(const Options& o, std::istream& in, std::ostream& out, std::string& hint)
{
    Session session(o);
    try {
        session.open(in);
        return runCommand(o, session, out);
    } catch (const VornException& e) {
        hint = hintFor(e, o, session.messageNames());
        throw;
    }
}

// The way standard output ended.
enum class OutputEnd { WRITTEN, PIPE_CLOSED };

// The exit status after a pipe's reader went away: the one the shell shows
// for a command that SIGPIPE ended.
const int CLOSED_PIPE_STATUS = 128 + SIGPIPE;

// Writes out what the command printed and closes standard output. A write,
// flush or close that failed fails the command as a file that cannot be
// written does, but for a pipe whose reader went away (vorn ... | head):
// where SIGPIPE is ignored that ends the command quietly, as the signal
// does where it is not.
OutputEnd finishOutput(std::ostream& out)
{
    out.flush();
    int error = 0;
    if (DescriptorOutputBuffer* file = dynamic_cast<DescriptorOutputBuffer*>(out.rdbuf())) {
        file->close();
        error = file->error();
    }
    if (error == EPIPE) return OutputEnd::PIPE_CLOSED;
    if (out && error == 0) return OutputEnd::WRITTEN;
    fail(__LINE__, "finishOutput", "HOST_FILE_ERROR", HOST_FILE_ERROR, "Cannot write file", "standard output",
         error ? std::strerror(error) : "write failed");
}

}  // namespace

int compareBytes(const std::vector<unsigned char>& input, const std::vector<unsigned char>& written, std::ostream& out)
{
    size_t common = 0;
    while (common < input.size() && common < written.size() && input[common] == written[common]) ++common;
    if (common == input.size() && common == written.size()) {
        out << "identical (" << input.size() << " bytes)\n";
        return 0;
    }
    out << "differs at offset " << common << " (input " << input.size() << " bytes, written " << written.size()
        << " bytes)\n";
    showDifference(out, input, written, common);
    return 1;
}

int runVorn(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    return runVorn(argc, argv, std::cin, out, err);
}

int runVorn(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    Options options;
    std::string why;
    if (!parseOptions(argc, argv, options, why)) {
        err << "vorn: " << why << "\n" << USAGE;
        return 2;
    }
    // The rest of the failure's first line and the lines after it; a hint
    // follows a failure that a command-line option may mend.
    std::string failure, hint;
    try {
        int status = 0;
        if (options.command == "help") out << USAGE;
        else status = run(options, in, out, hint);
        if (finishOutput(out) == OutputEnd::PIPE_CLOSED) return CLOSED_PIPE_STATUS;
        return status;
    } catch (const VornException& e) {
        failure = "\n" + exceptionText(e, keyForNumber);
    } catch (const std::exception& e) {
        failure = std::string(": ") + e.what() + "\n";
    } catch (...) {
        failure = " with an exception of unknown type\n";
    }
    // What was printed goes out before the failure is told, so that on a
    // terminal the failure comes after it.
    out.flush();
    err << "vorn: " << options.command << " failed" << failure << hint;
    return 2;
}
