/*
 * Runs application-modal windows in nested event loops and shows sheets one at a time per window.
 * Modal runs form a stack whose last entry is the one a stop acts on. Sheets live in a map keyed
 * by window, each slot holding the attached sheet and a first-in, first-out queue; endSheet()
 * frees the slot, runs the completion and then presents the next live sheet. Widgets are held
 * through QPointer, since any of them may be destroyed while events are served.
 */
#include "platform/ui/Modal.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "platform/runloop/MainThread.h"

namespace platform::ui {

namespace {

// Lives on the stack of runModalForWindow(); the list holds only its address, so the entry must be
// removed before that function returns.
struct ModalRun {
    QEventLoop* loop;
    QPointer<QWidget> window;
    int code;
    bool stopped;
};

std::vector<ModalRun*>& runs() {
    static auto* r = new std::vector<ModalRun*>;
    return *r;
}

struct PendingSheet {
    QPointer<QWidget> sheet;
    std::function<void(int)> completion;
    SheetPositioner positioner;
    // The window's size before it grew to hold the sheet (invalid: it did
    // not grow).
    QSize grownFrom;
};

struct SheetSlot {
    QPointer<QWidget> window;
    PendingSheet current;
    std::deque<PendingSheet> waiting;
};

std::map<QWidget*, SheetSlot>& sheets() {
    static auto* s = new std::map<QWidget*, SheetSlot>;
    return *s;
}

// A destroyed window leaves a null QPointer behind. Its slot must go before a new window allocated
// at the same address could inherit the old queue.
void dropStaleSlots() {
    auto& s = sheets();
    for (auto it = s.begin(); it != s.end();) it = it->second.window ? std::next(it) : s.erase(it);
}

void present(QWidget* window, PendingSheet& p) {
    QWidget* sheet = p.sheet;
    // Reparenting hides the widget, hence the explicit show() further down.
    sheet->setParent(window, Qt::Dialog | Qt::FramelessWindowHint);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->adjustSize();
    Rect at =
        p.positioner ? p.positioner(proposedSheetRect(window, sheet)) : proposedSheetRect(window, sheet);
    // A sheet stays inside its window: a window too small for it grows
    // while the sheet is shown (the sheet's top keeps its distance from the
    // window's top), and takes its size back when the sheet ends.
    const int below = int(std::lround(double(window->height()) - at.y));
    // Example: in a window 400 high with at.y = 380, the sheet starts 20 below the top; a sheet
    // 390 high then needs a height of 410.
    const QSize need(std::max(window->width(), sheet->width()),
                     std::max(window->height(), below + sheet->height()));
    if (need != window->size()) {
        p.grownFrom = window->size();
        window->resize(need);
        // The proposal depends on the window's size, so the earlier rectangle is out of date after
        // growing.
        at = p.positioner ? p.positioner(proposedSheetRect(window, sheet)) : proposedSheetRect(window, sheet);
    }
    // The top edge of the sheet hangs at `at.y`, counted from the bottom of
    // the content, so it is (height - y) from the content's top.
    const QPoint topLeft = window->mapToGlobal(
        QPoint(int(std::lround(at.x)), int(std::lround(double(window->height()) - at.y))));
    sheet->move(topLeft);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

}  // namespace

int runModalForWindow(QWidget* window) {
    QV_ASSERT_MAIN_THREAD();
    QEventLoop loop;
    ModalRun run{&loop, window, kModalResponseStop, false};
    runs().push_back(&run);
    const Qt::WindowModality before = window->windowModality();
    const bool wasVisible = window->isVisible();
    if (wasVisible) window->hide();  // modality only takes effect on show
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    // Showing the window can already run code that stops the modal run. A quit() before exec() has
    // no effect, so the flag is what prevents waiting for a stop that has already come.
    if (!run.stopped) loop.exec();
    runs().erase(std::find(runs().begin(), runs().end(), &run));
    // The window may have been destroyed during the run; only the QPointer can tell.
    if (run.window) {
        run.window->hide();
        run.window->setWindowModality(before);
    }
    return run.code;
}

void stopModalWithCode(int code) {
    QV_ASSERT_MAIN_THREAD();
    if (runs().empty()) return;
    ModalRun* run = runs().back();
    run->code = code;
    run->stopped = true;
    run->loop->quit();
}

void stopModal() {
    stopModalWithCode(kModalResponseStop);
}

bool isRunningModal() {
    return !runs().empty();
}

QWidget* modalWindow() {
    return runs().empty() ? nullptr : runs().back()->window.data();
}

Rect proposedSheetRect(const QWidget* window, const QWidget* sheet) {
    const double w = sheet->width(), h = sheet->height();
    // Rounded down to a whole pixel: a sheet 200 wide in a window 401 wide gets x = 100, not
    // 100.5.
    return Rect{std::floor((window->width() - w) / 2), double(window->height()), w, h};
}

void beginSheet(QWidget* window, QWidget* sheet, std::function<void(int)> completion,
                SheetPositioner positioner) {
    QV_ASSERT_MAIN_THREAD();
    dropStaleSlots();
    SheetSlot& slot = sheets()[window];
    slot.window = window;
    PendingSheet p{sheet, std::move(completion), std::move(positioner)};
    // Null also when the attached sheet has been destroyed, in which case the new one is presented
    // at once.
    if (slot.current.sheet) {
        slot.waiting.push_back(std::move(p));
        return;
    }
    slot.current = std::move(p);
    present(window, slot.current);
}

void endSheet(QWidget* sheet, int code) {
    QV_ASSERT_MAIN_THREAD();
    for (auto& [window, slot] : sheets()) {
        if (slot.current.sheet != sheet) continue;
        // The slot is emptied before the completion runs, so that a sheet begun from the
        // completion finds it free.
        PendingSheet done = std::move(slot.current);
        slot.current = PendingSheet{};
        sheet->hide();
        sheet->setWindowModality(Qt::NonModal);
        // Copied because the completion may erase this map entry, through dropStaleSlots(), and
        // the loop's references with it. For the same reason the slot is looked up afresh
        // afterwards.
        QWidget* w = window;
        if (done.grownFrom.isValid() && slot.window) slot.window->resize(done.grownFrom);
        if (done.completion) done.completion(code);
        // The completion may have begun another sheet on this window.
        auto it = sheets().find(w);
        if (it == sheets().end()) return;
        SheetSlot& s = it->second;
        // Sheets destroyed while they waited are skipped; a sheet begun by the completion keeps
        // the slot and the queue goes on waiting.
        while (!s.current.sheet && !s.waiting.empty()) {
            s.current = std::move(s.waiting.front());
            s.waiting.pop_front();
            if (s.current.sheet && s.window) present(s.window, s.current);
        }
        return;
    }
}

QWidget* attachedSheet(QWidget* window) {
    auto it = sheets().find(window);
    return it == sheets().end() ? nullptr : it->second.current.sheet.data();
}

QWidget* sheetParent(QWidget* sheet) {
    for (auto& [window, slot] : sheets())
        if (slot.current.sheet == sheet && slot.window) return window;
    return nullptr;
}

int queuedSheetCount(QWidget* window) {
    auto it = sheets().find(window);
    return it == sheets().end() ? 0 : int(it->second.waiting.size());
}

}  // namespace platform::ui
