// The names a controller looks up in its interface file are there: every
// outlet (by name, and of the class the controller asks for) and every
// action, both ways: a handler the controller registers is named by a
// control of the file, and an action the file names has a handler. The
// names are read from the controllers' sources as they stand, the files
// loaded as the program loads them from the bundle, so that a name misspelt
// on either side fails here instead of leaving a control dead.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MainFrame/CenterArea/QVViewMeetingLayoutForLCRCtrl.h"
#include "MainFrame/LayoutSet/QVWndLayoutSetCtrl.h"
#include "app/UIWidget/QVImageButtons.h"
#include "app/UIWidget/QVLoading.h"
#include "app/UIWidget/QVSwitchCtrl.h"
#include "app/UIWidget/QVTextControls.h"
#include "app/UIWidget/QVWidgetToolBar.h"
#include "app/UIWidget/WidgetKit.h"
#include "platform/ui/UiLoader.h"
#include "platform/ui/testing/UiTesting.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Interface;

// What a controller asks of its file, where it asks it.
struct Lookup {
    std::string where;  // "path:line"
    std::string name;
    std::string type;  // outlets: the class asked for, as written
};

struct ControllerNames {
    std::vector<Lookup> outlets;
    std::vector<Lookup> actions;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with its comments blanked (string literals kept, lines kept), so
// that a name in a comment is not taken for a lookup.
std::string withoutComments(const std::string& text) {
    std::string out = text;
    enum { Code, Line, Block, String, Char } state = Code;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
            case Code:
                if (c == '/' && next == '/')
                    state = Line, out[i] = ' ';
                else if (c == '/' && next == '*')
                    state = Block, out[i] = ' ';
                else if (c == '"')
                    state = String;
                else if (c == '\'')
                    state = Char;
                break;
            case Line:
                if (c == '\n')
                    state = Code;
                else
                    out[i] = ' ';
                break;
            case Block:
                if (c == '*' && next == '/')
                    out[i] = out[i + 1] = ' ', ++i, state = Code;
                else if (c != '\n')
                    out[i] = ' ';
                break;
            case String:
            case Char:
                if (c == '\\')
                    ++i;
                else if (c == (state == String ? '"' : '\''))
                    state = Code;
                break;
        }
    }
    return out;
}

int lineAt(const std::string& text, std::size_t pos) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

template <class F>
void eachMatch(const std::string& text, const std::regex& re, F f) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        f(*it);
}

// The lookups of one source: outlet<T>("name"), outlet<T>(row.field) over a
// table of {&Class::member, "name", ...} rows, and addAction("name", ...).
ControllerNames scanSource(const fs::path& path, const std::string& shownPath) {
    const std::string text = withoutComments(readFile(path));
    static const std::regex outletByName(R"(outlet<\s*([\w:]+)\s*>\s*\(\s*"([^"]*)\"\s*\))");
    static const std::regex outletByRow(R"(outlet<\s*([\w:]+)\s*>\s*\(\s*\w+\s*\.\s*\w+\s*\))");
    static const std::regex row(R"(\{\s*&\s*[\w:]+\s*,\s*"([^"]*)\")");
    // The controller's own addAction, not a menu's.
    static const std::regex action(R"((^|[^\w.>])addAction\(\s*"([^"]*)\")");
    ControllerNames names;
    auto at = [&](const std::smatch& m, int group = 0) {
        return shownPath + ":" + std::to_string(lineAt(text, m.position(group)));
    };
    eachMatch(text, outletByName, [&](const std::smatch& m) {
        names.outlets.push_back({at(m), m[2], m[1]});
    });
    eachMatch(text, outletByRow, [&](const std::smatch& byRow) {
        eachMatch(text, row, [&](const std::smatch& m) { names.outlets.push_back({at(m), m[1], byRow[1]}); });
    });
    eachMatch(text, action, [&](const std::smatch& m) { names.actions.push_back({at(m, 2), m[2], ""}); });
    return names;
}

// The classes an outlet may be asked as, by the last part of the name as
// written: the same test outlet<T>() makes.
const std::map<std::string, std::function<bool(QObject*)>>& outletClasses() {
    using namespace app::uiwidget;
#define QV_OUTLET_CLASS(T)                                             \
    {                                                                  \
#T, [](QObject * o) { return dynamic_cast<T*>(o) != nullptr; } \
    }
    static const std::map<std::string, std::function<bool(QObject*)>> classes = {
        QV_OUTLET_CLASS(QWidget),
        QV_OUTLET_CLASS(QLabel),
        QV_OUTLET_CLASS(QPushButton),
        QV_OUTLET_CLASS(QAbstractButton),
        QV_OUTLET_CLASS(QLineEdit),
        QV_OUTLET_CLASS(QComboBox),
        QV_OUTLET_CLASS(QCheckBox),
        QV_OUTLET_CLASS(QSlider),
        QV_OUTLET_CLASS(QTableWidget),
        QV_OUTLET_CLASS(QTextBrowser),
        QV_OUTLET_CLASS(QTextEdit),
        QV_OUTLET_CLASS(QV4StateButton),
        QV_OUTLET_CLASS(QVImageStateButton),
        QV_OUTLET_CLASS(QVSwitchCtrl),
        QV_OUTLET_CLASS(QVTextView),
        QV_OUTLET_CLASS(QVTableView),
        QV_OUTLET_CLASS(QVWidgetToolBar),
        QV_OUTLET_CLASS(QVComboBox),
        QV_OUTLET_CLASS(QVLoading),
        QV_OUTLET_CLASS(QVPsdTextEdit),
        QV_OUTLET_CLASS(QVTextEdit),
        QV_OUTLET_CLASS(mainframe::QVViewLayoutItemArea),
    };
#undef QV_OUTLET_CLASS
    return classes;
}

std::string lastPart(const std::string& type) {
    const std::size_t at = type.rfind("::");
    return at == std::string::npos ? type : type.substr(at + 2);
}

// Every finding of one controller against its loaded file.
std::vector<std::string> checkNames(const std::string& fileName, const Interface& file,
                                    const ControllerNames& asked) {
    std::vector<std::string> found;
    if (!file.isLoaded()) return {fileName + ": does not load"};
    std::map<std::string, std::function<bool(QObject*)>> byLastPart;
    for (const auto& [type, test] : outletClasses()) byLastPart[lastPart(type)] = test;
    for (const Lookup& l : asked.outlets) {
        QObject* o = file.findObject(l.name.c_str());
        if (!o) {
            found.push_back(l.where + ": outlet \"" + l.name + "\" is not in " + fileName);
            continue;
        }
        auto test = byLastPart.find(lastPart(l.type));
        if (test == byLastPart.end())
            found.push_back(l.where + ": outlet \"" + l.name + "\" asked as " + l.type +
                            ", a class this test does not know (add it to outletClasses)");
        else if (!test->second(o))
            found.push_back(l.where + ": outlet \"" + l.name + "\" is a " + o->metaObject()->className() +
                            " in " + fileName + ", not a " + l.type);
    }
    QObject context;
    const std::vector<std::string> bound = file.bindActions(&context, [](const std::string&, QObject*) {});
    const std::set<std::string> named(bound.begin(), bound.end());
    std::set<std::string> handled;
    for (const Lookup& l : asked.actions) {
        handled.insert(l.name);
        if (!named.count(l.name))
            found.push_back(l.where + ": action \"" + l.name + "\" is sent by no control of " + fileName);
    }
    for (const std::string& a : named)
        if (!handled.count(a))
            found.push_back(fileName + ": action \"" + a + "\" has no handler in its controller");
    return found;
}

// Every widget class a file names is one the loader makes: a misspelt or
// unregistered class would load as a plain widget of its base.
std::vector<std::string> checkClasses(const std::string& fileName, const fs::path& path) {
    static const std::regex widget(R"re(<widget\s+class="(\w+)"\s+name="(\w+)")re");
    platform::ui::UiLoader loader;
    const QStringList qt = loader.availableWidgets();
    std::vector<std::string> found;
    eachMatch(readFile(path), widget, [&](const std::smatch& m) {
        const QString cls = QString::fromStdString(m[1]);
        if (!platform::ui::UiLoader::isRegistered(cls) && !qt.contains(cls))
            found.push_back(fileName + ": \"" + std::string(m[2]) + "\" is a " + std::string(m[1]) +
                            ", a class the loader does not know");
    });
    return found;
}

void registerInterfaceClasses() {
    platform::ui::testing::ensureApplication();
    app::uiwidget::registerWidgetKit();
    mainframe::registerLayoutViewForLCR();
    // The layout items register themselves beside the window that shows them.
    [[maybe_unused]] static auto* keepLayoutSet = +[] { return new mainframe::QVWndLayoutSetCtrl; };
}

// The loaded widgets; a window may still sit inside the root.
void release(const Interface& file) {
    std::vector<QPointer<QWidget>> windows(file.windows().begin(), file.windows().end());
    delete file.root();
    for (QPointer<QWidget>& w : windows) delete w.data();
}

fs::path sourceRoot() {
    const char* root = std::getenv("QV_SOURCE_DIR");
    return root ? fs::path(root) : fs::path(".");
}

bool isTestPath(const fs::path& relative) {
    for (const auto& part : relative)
        if (part == "tests" || part == "testing") return true;
    return false;
}

// Interface file name -> controller class, from each constructor that
// loads one ("X::X(...) : QVWindowController("Name")").
std::map<std::string, std::string> controllersOf(const std::vector<fs::path>& sources) {
    static const std::regex ctor(
        R"((\w+)::\1\s*\([^;{]*?QV(?:Window|View)Controller\s*\(\s*\(?[^";{]*?"(\w+)\")");
    std::map<std::string, std::string> out;
    for (const fs::path& s : sources) {
        const std::string text = withoutComments(readFile(s));
        eachMatch(text, ctor, [&](const std::smatch& m) { out[m[2]] = m[1]; });
    }
    return out;
}

// Whether `text` defines members of `cls` (a definition starts its line).
bool definesMembersOf(const std::string& text, const std::string& cls) {
    const std::regex def("(^|\\n)[^\\s/#][^\\n;]*\\b" + cls + "::~?\\w+\\s*\\(");
    return std::regex_search(text, def);
}

TEST(InterfaceNames, EveryNameAControllerAsksForIsInItsFile) {
    registerInterfaceClasses();
    const fs::path root = sourceRoot();
    std::vector<fs::path> uiFiles, sources;
    for (const char* top : {"app", "MainFrame"}) {
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            const fs::path rel = fs::relative(e.path(), root);
            if (!e.is_regular_file() || isTestPath(rel)) continue;
            if (e.path().extension() == ".ui") uiFiles.push_back(e.path());
            if (e.path().extension() == ".cc") sources.push_back(e.path());
        }
    }
    ASSERT_FALSE(uiFiles.empty()) << root;
    const auto controllers = controllersOf(sources);
    std::set<fs::path> claimed;
    std::vector<std::string> findings;
    for (const fs::path& ui : uiFiles) {
        const std::string stem = ui.stem().string();
        const auto ctrl = controllers.find(stem);
        if (ctrl == controllers.end()) {
            findings.push_back(ui.filename().string() + ": no controller loads it");
            continue;
        }
        ControllerNames asked;
        for (const fs::path& s : sources) {
            if (!definesMembersOf(withoutComments(readFile(s)), ctrl->second)) continue;
            claimed.insert(s);
            ControllerNames one = scanSource(s, fs::relative(s, root).string());
            asked.outlets.insert(asked.outlets.end(), one.outlets.begin(), one.outlets.end());
            asked.actions.insert(asked.actions.end(), one.actions.begin(), one.actions.end());
        }
        // Nothing found means its sources were not found, not that all is well.
        EXPECT_FALSE(asked.outlets.empty() && asked.actions.empty())
            << stem << ": no names in its controller's files";
        // As the program loads it: the bundle's copy.
        std::string error;
        const Interface file = platform::ui::loadInterface(stem, nullptr, &error);
        for (const std::string& f : checkNames(ui.filename().string(), file, asked)) findings.push_back(f);
        for (const std::string& f : checkClasses(ui.filename().string(), ui)) findings.push_back(f);
        EXPECT_EQ(error, "") << stem;
        release(file);
    }
    // A lookup in a file of no controller would go unchecked.
    for (const fs::path& s : sources) {
        if (claimed.count(s)) continue;
        const ControllerNames stray = scanSource(s, fs::relative(s, root).string());
        for (const Lookup& l : stray.outlets)
            findings.push_back(l.where + ": outlet \"" + l.name + "\" outside a controller");
        for (const Lookup& l : stray.actions)
            findings.push_back(l.where + ": action \"" + l.name + "\" outside a controller");
    }
    EXPECT_EQ(findings, std::vector<std::string>{});
}

// A small controller and its file with one name wrong of each kind: every
// wrong name is found, and only those.
TEST(InterfaceNames, AWrongNameOfEachKindIsFound) {
    registerInterfaceClasses();
    const fs::path data = sourceRoot() / "MainFrame/tests/data/interface-names";
    std::string error;
    const Interface file =
        platform::ui::loadInterfaceFile((data / "QVWndSample.ui").string(), nullptr, &error);
    ASSERT_TRUE(file.isLoaded()) << error;
    const ControllerNames asked = scanSource(data / "QVWndSampleCtrl.cc.txt", "QVWndSampleCtrl.cc");
    // The one in a comment is not among them.
    EXPECT_EQ(asked.outlets.size(), 8u);
    EXPECT_EQ(asked.actions.size(), 2u);
    const std::vector<std::string> want = {
        "QVWndSampleCtrl.cc:12: outlet \"btn_Lgoin\" is not in QVWndSample.ui",
        "QVWndSampleCtrl.cc:13: outlet \"lab_Title\" is a QLabel in QVWndSample.ui, not a QPushButton",
        "QVWndSampleCtrl.cc:15: outlet \"chk_Remember\" asked as QRadioButton, a class this test does not "
        "know "
        "(add it to outletClasses)",
        "QVWndSampleCtrl.cc:21: outlet \"item_Thre\" is not in QVWndSample.ui",
        "QVWndSampleCtrl.cc:28: action \"onCancle:\" is sent by no control of QVWndSample.ui",
        "QVWndSample.ui: action \"onCancel:\" has no handler in its controller",
        "QVWndSample.ui: action \"onHelp:\" has no handler in its controller",
    };
    EXPECT_EQ(checkNames("QVWndSample.ui", file, asked), want);
    EXPECT_EQ(checkClasses("QVWndSample.ui", data / "QVWndSample.ui"),
              std::vector<std::string>{
                  "QVWndSample.ui: \"view_Loading\" is a QVLoadnig, a class the loader does not know"});
    release(file);
}

}  // namespace
