// The headless script parser: tokens, numbers and key names of one line at a time.
#include "platform/frontend/script.h"

#include <csignal>
#include <cstdio>
#include <fstream>

#include "platform/machine/graphics.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"

namespace kob::script {

namespace {

// A carriage return counts as blank, so a script with CRLF line ends parses like one with plain
// newlines: std::getline takes off only the newline and leaves the CR on the line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the next whitespace-separated token; empty at the end of the line.
std::string_view nextToken(std::string_view& rest) {
    // Works by moving the front of `rest`: from "  10 20" it returns "10" and leaves " 20". Tokens
    // are views into the caller's line, so whatever must outlive that line is copied into a
    // std::string.
    size_t i = 0;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !isBlank(rest[i])) ++i;
    std::string_view token = rest.substr(start, i - start);
    // The blank after the token stays in `rest`. withoutComment needs it to see that a '#' right
    // behind the command word follows a blank.
    rest.remove_prefix(i);
    return token;
}

// A trailing comment starts at a '#' that follows a blank; type keeps its text whole instead.
std::string_view withoutComment(std::string_view text) {
    // A '#' inside a word is kept: " a#1 # note" is cut to " a#1 ".
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || isBlank(text[i - 1]))) return text.substr(0, i);
    return text;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 characters pass
    // through as they are.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('\'');
    out.append(s);
    out.push_back('\'');
    return out;
}

// A decimal number without sign in [low, high].
bool parseNumber(std::string_view token, int low, int high, int& value, std::string& message) {
    if (token.empty()) {
        message = "missing number";
        return false;
    }
    // Wider than int, and the loop stops at the first value above `high`, so even a very long run
    // of digits cannot overflow. With a `high` of 8640000, "99999999999" stops at 9999999 and is
    // reported as out of range.
    long long v = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            message = "bad number " + quoted(token);
            return false;
        }
        v = v * 10 + (c - '0');
        if (v > high) break;
    }
    if (v < low || v > high) {
        message = "number " + quoted(token) + " out of range " + std::to_string(low) + ".." + std::to_string(high);
        return false;
    }
    // `value` is written on success only; after a failure the caller's default still stands.
    value = static_cast<int>(v);
    return true;
}

// Takes the names in lower case only, unlike key names, modifiers and signals, which go through
// upper() first.
bool parseButton(std::string_view token, int& button, std::string& message) {
    if (token == "left") {
        button = mouse::ButtonLeft;
        return true;
    }
    if (token == "right") {
        button = mouse::ButtonRight;
        return true;
    }
    message = token.empty() ? "missing button (left or right)" : "bad button " + quoted(token) + " (left or right)";
    return false;
}

// An optional "-" and a number of at most `limit`.
bool parseSigned(std::string_view token, int limit, int& value, std::string& message) {
    const bool negative = !token.empty() && token[0] == '-';
    // The sign is taken off before the digits are parsed, so the range is the same both ways:
    // "-12" parses 12 and becomes -12. A lone "-" leaves an empty token and gives "missing
    // number"; "--5" and "+5" are bad numbers.
    if (!parseNumber(negative ? token.substr(1) : token, 0, limit, value, message)) return false;
    if (negative) value = -value;
    return true;
}

// A direction and an optional count of notches.
bool parseWheel(std::string_view& rest, Command& command, std::string& message) {
    const std::string_view direction = nextToken(rest);
    const struct {
        std::string_view name;
        int x, y;
    } directions[] = {{"up", 0, 1}, {"down", 0, -1}, {"left", -1, 0}, {"right", 1, 0}};
    // Stays 1 when no count follows the direction. A count that is given starts at 1, so a wheel
    // command never stands for no motion.
    int notches = 1;
    for (const auto& d : directions) {
        if (d.name != direction) continue;
        const std::string_view count = nextToken(rest);
        if (!count.empty() && !parseNumber(count, 1, mouse::MaxWheelNotches, notches, message)) return false;
        // The table holds unit steps, so the count only scales them: "down 3" gives x = 0 and y =
        // -3, "left" alone gives x = -1 and y = 0.
        command.x = d.x * notches;
        command.y = d.y * notches;
        return true;
    }
    message = direction.empty() ? "missing direction (up, down, left or right)"
                                : "bad direction " + quoted(direction) + " (up, down, left or right)";
    return false;
}

bool parsePoint(std::string_view& rest, Command& command, std::string& message) {
    // && fixes the order: the first token is read as x before the second is taken as y, and a bad
    // x ends the line with its own message.
    return parseNumber(nextToken(rest), 0, gfx::ScreenWidth - 1, command.x, message) &&
           parseNumber(nextToken(rest), 0, gfx::ScreenHeight - 1, command.y, message);
}

// HH:MM:SS with one or two digits in each field.
bool parseTime(std::string_view token, Command& command, std::string& message) {
    int* fields[3] = {&command.hour, &command.minute, &command.second};
    const int highs[3] = {23, 59, 59};
    std::string_view rest = token;
    for (int i = 0; i < 3; ++i) {
        size_t colon = rest.find(':');
        // The first two fields end at a colon and the third takes all that is left, so "7:5:09"
        // gives 7, 5 and 9, while "1:2:3:4" fails because its last part, "3:4", is longer than two
        // characters.
        std::string_view part = i < 2 ? rest.substr(0, colon) : rest;
        if ((i < 2 && colon == std::string_view::npos) || part.empty() || part.size() > 2) {
            message = token.empty() ? "missing time (HH:MM:SS)" : "bad time " + quoted(token) + " (HH:MM:SS)";
            return false;
        }
        if (!parseNumber(part, 0, highs[i], *fields[i], message)) {
            // Replaces parseNumber's message, which would quote one field, so that the whole time
            // is shown: "24:00:00" is reported as a bad time, not as 24 out of range.
            message = "bad time " + quoted(token) + " (HH:MM:SS)";
            return false;
        }
        if (i < 2) rest.remove_prefix(colon + 1);
    }
    return true;
}

bool parseKey(std::string_view& rest, Command& command, std::string& message) {
    std::string_view name = nextToken(rest);
    if (name.empty()) {
        message = "missing key name";
        return false;
    }
    std::optional<uint8_t> scan = scanForName(upper(name));
    if (!scan) {
        message = "unknown key " + quoted(name);
        return false;
    }
    command.scan = *scan;
    command.shift = 0;
    // Reads modifiers in either order up to the end of the line, so a stray word after a key is
    // reported here as an unknown modifier and not by parseLine's check for leftovers.
    for (std::string_view token = nextToken(rest); !token.empty(); token = nextToken(rest)) {
        std::string mod = upper(token);
        uint8_t bit = mod == "SHIFT" ? ShiftShift : mod == "CTRL" ? ShiftCtrl : 0;
        if (bit == 0) {
            message = "unknown modifier " + quoted(token) + " (SHIFT or CTRL)";
            return false;
        }
        if (command.shift & bit) {
            message = "repeated modifier " + quoted(token);
            return false;
        }
        command.shift |= bit;
    }
    return true;
}

// The commands listed here are the ones named in the message of heldInputFits; change both
// together.
bool isInput(Op op) {
    switch (op) {
        case Op::Key:
        case Op::Type:
        case Op::Move:
        case Op::Nudge:
        case Op::Press:
        case Op::Release:
        case Op::Click:
        case Op::DoubleClick: return true;
        default: return false;
    }
}

constexpr const char* HeldInputOnly = "polls must be followed by key or type";

// A `polls` line holds back the key or text of the next line while the program works on the input of
// the line before it: it stands between an input line and a key or text.
bool heldInputFits(const std::vector<Command>& before, const Command& command, std::string& message) {
    // `before` holds only accepted commands, so blank lines and comments may stand between a polls
    // line and its neighbours. Two polls lines in a row fail the next check, since polls is not
    // input itself.
    const bool afterPolls = !before.empty() && before.back().op == Op::Polls;
    if (command.op == Op::Polls && (before.empty() || !isInput(before.back().op))) {
        message = "polls must follow input (key, type, move, nudge, press, release, click or dclick)";
        return false;
    }
    if (afterPolls && command.op != Op::Key && command.op != Op::Type) {
        message = HeldInputOnly;
        return false;
    }
    return true;
}

}  // namespace

LineResult parseLine(std::string_view line, Command& command, std::string& message) {
    std::string_view rest = line;
    std::string_view name = nextToken(rest);
    if (name.empty() || name[0] == '#') return LineResult::Blank;

    // The line number is set by the caller and must survive the reset, which clears fields left
    // from an earlier use of the same record.
    int lineNumber = command.line;
    command = Command{};
    command.line = lineNumber;

    if (name == "type") {
        // Everything after the blanks that follow the command word, '#' included; only a CR is dropped.
        size_t i = 0;
        while (i < rest.size() && isBlank(rest[i])) ++i;
        // Trailing blanks belong to the text and are typed too.
        std::string_view text = rest.substr(i);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.empty()) {
            message = "missing text";
            return LineResult::Error;
        }
        command.op = Op::Type;
        command.text = std::string(text);
        return LineResult::Command;
    }

    // Has to come after the type branch, whose text may contain " #".
    rest = withoutComment(rest);
    bool ok = false;
    if (name == "key") {
        command.op = Op::Key;
        ok = parseKey(rest, command, message);
    } else if (name == "move") {
        command.op = Op::Move;
        ok = parsePoint(rest, command, message);
    } else if (name == "nudge") {
        command.op = Op::Nudge;
        ok = parseSigned(nextToken(rest), MaxNudgeMickeys, command.x, message) &&
             parseSigned(nextToken(rest), MaxNudgeMickeys, command.y, message);
    } else if (name == "press" || name == "release") {
        command.op = name == "press" ? Op::Press : Op::Release;
        ok = parseButton(nextToken(rest), command.button, message);
    } else if (name == "click" || name == "dclick") {
        command.op = name == "click" ? Op::Click : Op::DoubleClick;
        ok = parseButton(nextToken(rest), command.button, message) && parsePoint(rest, command, message);
    } else if (name == "wheel") {
        command.op = Op::Wheel;
        ok = parseWheel(rest, command, message);
    } else if (name == "wait") {
        command.op = Op::Wait;
        ok = parseNumber(nextToken(rest), 0, MaxWaitHundredths, command.hundredths, message);
    } else if (name == "time") {
        command.op = Op::Time;
        ok = parseTime(nextToken(rest), command, message);
    } else if (name == "snap") {
        command.op = Op::Snap;
        std::string_view target = nextToken(rest);
        ok = !target.empty();
        if (ok)
            command.text = std::string(target);
        else
            message = "missing snapshot name";
    } else if (name == "polls") {
        command.op = Op::Polls;
        ok = parseNumber(nextToken(rest), 1, MaxPolls, command.polls, message);
    } else if (name == "signal") {
        command.op = Op::Signal;
        const std::string which = upper(nextToken(rest));
        // 0 marks an unknown name; none of the three signals has that number.
        command.signal = which == "TERM" ? SIGTERM : which == "HUP" ? SIGHUP : which == "INT" ? SIGINT : 0;
        ok = command.signal != 0;
        if (!ok) message = "signal must be TERM, HUP or INT";
    } else {
        message = "unknown command " + quoted(name);
        return LineResult::Error;
    }
    if (!ok) return LineResult::Error;
    // Refuses what the command did not use: "wait 5 6" fails with "unexpected '6'".
    std::string_view extra = nextToken(rest);
    if (!extra.empty()) {
        message = "unexpected " + quoted(extra);
        return LineResult::Error;
    }
    return LineResult::Command;
}

bool load(const char* path, std::vector<Command>& commands, std::string& error) {
    // Cleared before the file is opened, so nothing from an earlier load remains. After a failure
    // the list may hold the commands ahead of the faulty line.
    commands.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string(path) + ":0: cannot read the script";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines as well, so the number matches the line in the file.
        ++number;
        Command command;
        command.line = number;
        std::string message;
        switch (parseLine(line, command, message)) {
            case LineResult::Command:
                if (!heldInputFits(commands, command, message)) {
                    error = std::string(path) + ":" + std::to_string(number) + ": " + message;
                    return false;
                }
                commands.push_back(std::move(command));
                break;
            case LineResult::Blank:
                break;
            case LineResult::Error:
                error = std::string(path) + ":" + std::to_string(number) + ": " + message;
                return false;
        }
    }
    // heldInputFits sees a polls line's successor only when one arrives, so a polls line that ends
    // the script is caught here and reported under its own line number.
    if (!commands.empty() && commands.back().op == Op::Polls) {
        error = std::string(path) + ":" + std::to_string(commands.back().line) + ": " + HeldInputOnly;
        return false;
    }
    return true;
}

}  // namespace kob::script
