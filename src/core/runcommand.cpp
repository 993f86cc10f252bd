// Run command and open entry: the command line becomes an argument vector, the desktop is left for the
// program on the terminal, and after a child the "Hit any key" prompt and the come-back of the desktop.
#include "core/runcommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/sjis.h"
#include "core/config.h"
#include "core/desktopfile.h"
#include "core/mainloop.h"
#include "core/services.h"
#include "core/session.h"
#include "files/doslayer.h"
#include "platform/dos/drives.h"
#include "platform/dos/path.h"
#include "platform/dos/volumedrive.h"
#include "platform/machine/graphics.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "platform/terminal/terminal.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/criterr.h"
#include "wm/dialog.h"

namespace kob::core {

namespace {

ProgramRunner programRunner = nullptr;

// The PC-98 console's ESC "[0k" clears the rest of the line; on the xterm-like terminal that is ESC "[0K"
// (its "k" would move the cursor up a line over the program's last output).
constexpr const char* HitAnyKey = "\x1b[0K\rQ key , Mouse right button --> Quit. / Hit any key.....";

// Letter case aside, as DOS compares names (both bytes of a double-byte character kept as they are).
bool equalsNoCase(std::string_view a, std::string_view b) { return sjis::upperAscii(a) == sjis::upperAscii(b); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The name at the end of a path ("A:\WORK\GO.BAT" gives "GO.BAT").
std::string nameOf(const std::string& path) { return path.substr(files::directoryPartLength(path.c_str())); }

// The extension of a name, its dot included ("" when none), looked for after the last separator.
std::string extensionOf(const std::string& word) {
    const std::string name = nameOf(word);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string baseNameOf(const std::string& word) {
    const std::string name = nameOf(word);
    return name.substr(0, name.find('.'));
}

std::string firstWord(const char* text) {
    const char* end = text;
    while (*end && !isBlank(*end)) ++end;
    return std::string(text, static_cast<size_t>(end - text));
}

// The text after the command word's first blank ("" when none).
const char* argumentsOf(const char* command) {
    const char* p = command;
    while (*p && !isBlank(*p)) ++p;
    return *p ? p + 1 : p;
}

// Appends at most what the 256-byte buffer still holds.
void appendBounded(std::string& buffer, const char* text) {
    const size_t room = CommandBytes - 1 > buffer.size() ? CommandBytes - 1 - buffer.size() : 0;
    buffer.append(text, std::min(room, std::strlen(text)));
}

std::vector<std::string> markedPaths() {
    std::vector<std::string> paths;
    const MarkedFiles& marked = desktopServices().markedFiles;
    const int n = marked.count ? marked.count() : 0;
    for (int i = 0; i < n; ++i) {
        const char* p = marked.path ? marked.path(i) : nullptr;
        if (p && *p) paths.emplace_back(p);
    }
    return paths;
}

void appendMarked(CommandPlan& plan, const std::vector<std::string>& paths) {
    if (plan.args.size() + paths.size() > static_cast<size_t>(MaxArguments)) return;
    for (const std::string& p : paths) plan.args.push_back({p, dos::ArgumentKind::Name});
}

// The shell does not run itself.
bool namesTheShell(std::string_view text) {
    return equalsNoCase(text, "kob.exe") || equalsNoCase(text, "kob.com") || equalsNoCase(text, "kob");
}

// A template found for a command: the text to split, the mode set. With "!" the template takes the
// command word's place and the command's arguments follow it; otherwise the file the command names joins
// the marked files.
std::string fromTemplate(const char* tmpl, const char* arguments, const std::string& file, CommandPlan& plan,
                         std::vector<std::string>& paths) {
    std::string filled;
    appendBounded(filled, tmpl);
    appendBounded(filled, " ");
    const bool child = tmpl[0] == '&';
    const bool replaceWord = tmpl[0] == '!' || (child && tmpl[1] == '!');
    plan.mode = child ? RunChild : RunReplacing;
    if (replaceWord) {
        appendBounded(filled, arguments);
        return filled.substr(child ? 2 : 1);
    }
    paths.push_back(file);
    return child ? filled.substr(1) : filled;
}

// Mode 1's vector begins with the command interpreter and its "/C".
void startWithInterpreter(CommandPlan& plan) {
    const char* comspec = std::getenv("COMSPEC");
    plan.args.push_back({comspec && *comspec ? sjis::fromUtf8(comspec) : "command.com"});
    plan.args.push_back({"/C"});
}

// The words of the text: %NAME% as the variable's value, "$" as the marked files, which are otherwise
// appended at the end; then the plan's result.
void splitWords(CommandPlan& plan, const std::string& buffer, const std::vector<std::string>& paths) {
    bool dollar = false;
    size_t at = 0;
    while (at < buffer.size() && plan.args.size() <= static_cast<size_t>(MaxArguments)) {
        while (at < buffer.size() && isBlank(buffer[at])) ++at;
        if (at >= buffer.size()) break;
        size_t end = at;
        while (end < buffer.size() && !isBlank(buffer[end])) ++end;
        const std::string word = buffer.substr(at, end - at);
        at = end;
        if (word[0] == '%') {
            const size_t close = word.find('%', 1);
            if (close == std::string::npos) continue;  // no closing %: dropped
            const std::string name = sjis::upperAscii(word.substr(1, close - 1));
            const char* value = std::getenv(name.c_str());
            if (!value) {
                plan.result = PlanResult::UndefinedVariable;
                plan.undefinedName = name;
                plan.args.clear();
                return;
            }
            plan.args.push_back({sjis::fromUtf8(value)});
        } else if (word[0] == '$') {
            dollar = true;
            appendMarked(plan, paths);
        } else {
            plan.args.push_back({word});
        }
    }
    if (!dollar) appendMarked(plan, paths);
    const size_t first = plan.mode == RunThroughInterpreter ? 2 : 0;
    plan.result = plan.args.size() > first ? PlanResult::Run : PlanResult::Empty;
}

// Waits for the answer at the prompt without giving the processor to the desktop's tasks: the screen is the
// program's until the desktop comes back. True for "go on", false for Q or the right button.
bool waitForAnswer() {
    while (mouse::read().buttons != mouse::ButtonNone) {
        if (endIsRequested()) endShell(ExitEnd, "", false);
        host::idle();
    }
    for (;;) {
        if (endIsRequested()) endShell(ExitEnd, "", false);
        const int buttons = mouse::read().buttons;
        if (buttons & mouse::ButtonRight) return false;
        if (buttons & mouse::ButtonLeft) break;
        const KeyWord key = kbd::takeKey();
        if (key != NoKey) {
            if (scanOf(key) == ScanQ) return false;
            break;
        }
        host::idle();
    }
    while (mouse::read().buttons != mouse::ButtonNone) {
        if (endIsRequested()) endShell(ExitEnd, "", false);
        host::idle();
    }
    kbd::reset();
    return true;
}

// Leaving the desktop for a program: the desktop file written, the screens cleared, the console as a
// program expects it.
void leaveDesktop() {
    mouse::hide();
    writeDesktop();
    gfx::setView(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1);
    gfx::fillBox(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1, 0);
    text::setWindow(1, 1, text::Columns, text::Rows);
    text::clearWindow();
    text::setCursorShape(text::CursorShape::Block);
    text::showFunctionKeyLine(true);
    kbd::reset();
}

// Coming back after a program: the desktop as it was, the marks gone, the front window told it is in front
// again.
void comeBack() {
    text::showFunctionKeyLine(false);
    text::setCursorShape(text::CursorShape::Hidden);
    wm::installCriticalErrorHandler();
    dos::remountDriveVolumes();  // the program may have written to an image or an archive
    win::Window* screen = win::screenRecord();
    win::setFlags(screen, win::WindowFlag::Hidden);
    if (readDesktopFile(desktopFilePath()) == DesktopOk && desktopLoaded()) applyDesktopPointerSettings();
    releaseDesktopRecords();
    if (const auto unmark = desktopServices().markedFiles.unmarkViewers) unmark();
    emptyMarkedList();
    win::clearFlags(screen, win::WindowFlag::Hidden);
    text::setWindow(1, 1, text::Columns, text::Rows);
    text::clearWindow();
    if (win::Window* desk = win::desktop()) {
        win::setTarget(desk, win::TargetMode::FrameColumns);
        win::fullRepaint(desk);
        if (win::Window* front = win::frontChild(desk)) {
            win::setTarget(front, win::TargetMode::Client);
            win::send(front, win::Msg::BroughtToFront);
        }
    }
    mouse::show();
}

int realRunner(RunMode mode, const dos::HostRun& run) {
    if (mode != RunChild) endShellForProgram(run);
    term::begin();
    const int code = term::run(run.argv, run.directory, endIsRequested);
    if (code == term::RunStopped) endShell(ExitEnd, "", false);  // the desktop file is already written
    return code;
}

}  // namespace

void setProgramRunner(ProgramRunner runner) { programRunner = runner; }

int runProgram(RunMode mode, const dos::HostRun& run) {
    return (programRunner ? programRunner : realRunner)(mode, run);
}

const char* associationFor(const char* command) {
    const std::string word = firstWord(command);
    if (word.empty()) return nullptr;
    const std::string extension = extensionOf(word);
    const std::string base = baseNameOf(word);
    for (const ConfigPair& pair : configSection(ConfigSection::Associations)) {
        if (!pair.key || !pair.value) continue;
        if ((!extension.empty() && equalsNoCase(pair.key, extension)) ||
            (!base.empty() && equalsNoCase(pair.key, base)) || equalsNoCase(pair.key, word))
            return pair.value;
    }
    return nullptr;
}

CommandPlan planCommand(const char* text) {
    CommandPlan plan;
    if (!text) return plan;
    while (isBlank(*text)) ++text;
    if (!*text) return plan;
    if (namesTheShell(text)) {
        plan.result = PlanResult::Refused;
        return plan;
    }

    std::vector<std::string> paths = markedPaths();
    std::string buffer;
    if (text[0] == '#') {
        plan.mode = RunThroughInterpreter;
        appendBounded(buffer, text + 1);
    } else if (text[0] == '&' && text[1] == '#') {
        plan.mode = RunChild;
        appendBounded(buffer, text + 2);
    } else {
        const char* command = text;
        plan.mode = RunThroughInterpreter;
        if (*command == '&') {
            plan.mode = RunChild;
            ++command;
        }
        if (const char* tmpl = associationFor(command))
            buffer = fromTemplate(tmpl, argumentsOf(command), command, plan, paths);
        else
            appendBounded(buffer, command);
    }
    if (plan.mode == RunThroughInterpreter) startWithInterpreter(plan);
    splitWords(plan, buffer, paths);
    return plan;
}

CommandPlan planOpenedFile(const char* path) {
    CommandPlan plan;
    if (!path || !*path) return plan;
    // A bare name is the file of that name in the current directory.
    std::string full = path;
    dos::DosPath parsed;
    if (dos::parseDosPath(path, &parsed) == dos::DosError::None) full = dos::fullDosForm(parsed.drive, parsed.components);
    const std::string name = nameOf(full);
    if (namesTheShell(name)) {
        plan.result = PlanResult::Refused;
        return plan;
    }
    std::vector<std::string> paths = markedPaths();
    if (const char* tmpl = associationFor(name.c_str())) {
        splitWords(plan, fromTemplate(tmpl, "", full, plan, paths), paths);
        return plan;
    }
    const std::string extension = sjis::upperAscii(extensionOf(name));
    plan.mode = RunThroughInterpreter;
    startWithInterpreter(plan);
    plan.args.push_back({full, extension == ".BAT" ? dos::ArgumentKind::BatchFile : dos::ArgumentKind::ProgramFile});
    splitWords(plan, "", paths);
    return plan;
}

namespace {

// Run command once the argument vector is made (the applications table, else the program), for a plan made
// from a typed line or an opened file.
int runPlan(const CommandPlan& plan) {
    switch (plan.result) {
    case PlanResult::Refused:
    case PlanResult::Empty: return 0;
    case PlanResult::UndefinedVariable: {
        char message[CommandBytes + 48];
        std::snprintf(message, sizeof message, "Environment variable %s not defined.", plan.undefinedName.c_str());
        wm::showAlert(message);
        return 0;
    }
    case PlanResult::Run: break;
    }

    // First the applications table: it takes the names of the built-in applications and "close".
    // An opened entry is offered by its name, as the viewer lists it (FW.BAT opens a viewer).
    std::vector<std::string> words;
    for (const dos::Argument& a : plan.args) {
        const bool entry = a.kind == dos::ArgumentKind::ProgramFile || a.kind == dos::ArgumentKind::BatchFile;
        words.push_back(entry ? nameOf(a.text) : a.text);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    static char empty[1] = "";
    argv.push_back(empty);
    if (runApplication(argv.data(), plan.mode) == 0) return 0;

    // A program on an image or an archive is copied out before the desktop goes, and its copy removed as
    // soon as it has ended (or could not start).
    dos::HostRun run = dos::prepareHostRun(static_cast<dos::RunMode>(plan.mode), plan.args);
    leaveDesktop();
    runProgram(plan.mode, run);
    dos::endHostRun(&run);
    // A child has ended (or a program could not be started): the prompt, then the desktop again.
    if (!answerAfterProgram()) endShell(ExitChange, "", false);
    term::end();
    comeBack();
    return 0;
}

}  // namespace

bool answerAfterProgram() {
    term::write(HitAnyKey);
    text::setCursorShape(text::CursorShape::Hidden);
    mouse::reset();
    kbd::reset();
    return waitForAnswer();
}

int runCommand(const char* text) { return runPlan(planCommand(text)); }

int openFileEntry(const char* path) {
    if (!path || !*path) return -1;
    const std::string name = nameOf(path);
    const std::string extension = sjis::upperAscii(extensionOf(name));
    if (associationFor(name.c_str()) || extension == ".BAT" || extension == ".COM" || extension == ".EXE")
        return runPlan(planOpenedFile(path));
    if (extension == ".RGB") return desktopServices().loadColourFile ? desktopServices().loadColourFile(path) : -1;
    return -1;
}

}  // namespace kob::core
