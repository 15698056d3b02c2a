// Drawing and hit-testing a whiteboard page of N mixed objects (lines,
// arrows, strokes, highlighter strokes, the three shapes, texts, hand marks
// and pictures) in a 1920 x 1080 image.
//
// Each iteration times the model and a baseline in turns, so both see the
// same machine load:
// - drawing: page.Draw and DrawText through the QPainter back-end, against
//   the same primitives painted straight with QPainter (no model, no
//   context, no update-rectangle test); "x_raw" is model time / raw time;
// - hit test: GetRectObjects for a click (the selection query of the tools,
//   topmost object, exact line test), against a scan of the objects'
//   bounding boxes; "x_bbox" is model time / scan time.
// "ns_per_object" shows how the model's time grows with the count;
// "first_draw_ms" is the first draw of the page, which also decodes its
// pictures (every later draw reuses them).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MultiWhiteBoard/WBInterfaces.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "platform/graphics/QPainterContext.h"

namespace {

// Two benchmarks run on pages that makePage fills with a fixed mix of objects, and each sets the
// page's own work beside a simpler way to the same end. BM_DrawPage draws the page through the
// model, then through drawRaw, which reads the same objects' points and colours. BM_HitTest asks
// the page about a click, then walks a list of boxes taken from it beforehand. Two Stopwatch
// totals keep the sides apart, and the counters are worked out from them after the loop. Text
// drawing needs a Qt application object, so main creates it before any benchmark runs.
constexpr int kW = 1920, kH = 1080;

// Adds up the spans between Start and Stop, so two of them can take turns within one iteration.
// Start does not clear the total, and each Stop needs its own Start: a second Stop would count the
// first span again.
class Stopwatch {
public:
    void Start() { t0_ = std::chrono::steady_clock::now(); }
    void Stop() { total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count(); }
    double Seconds() const { return total_; }

private:
    std::chrono::steady_clock::time_point t0_;
    double total_ = 0;
};

// Hands every picture the same small PNG.
class PictureFiles : public IWMultiFileManager {
public:
    PictureFiles() {
        // The process id in the name keeps benchmarks that run at the same time from sharing, or
        // deleting, one file.
        path_ = "/tmp/qv-wb-bench-" + std::to_string(getpid()) + ".png";
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        img.save(QString::fromStdString(path_));
    }
    // Runs after main has returned, when the Qt application object is already gone, so it uses the
    // C library and no Qt call.
    ~PictureFiles() override { std::remove(path_.c_str()); }
    bool AddLocalMainFile(uint32_t, GUID const&, int8_t, uint16_t, char const*, char const*, char const*,
                          char const*) override {
        return true;
    }
    bool AddLocalFile(uint32_t, GUID const&, int8_t, char const*, char const*) override { return true; }
    bool RecvFile(uint32_t, GUID const&, int8_t, int8_t, char const*, uint16_t, uint32_t) override {
        return true;
    }
    bool SendFile(GUID const&) override { return true; }
    void RemoveFile(GUID const&) override {}
    void RemoveFile(uint32_t) override {}
    void TransferSubFile(GUID const&, int) override {}
    bool GetFileList(uint32_t, std::vector<WBFILEITEM>&) override { return true; }
    // The one call here that hands out data. It ignores its arguments, so every picture is loaded
    // from the same file.
    std::string LoadStream(GUID const&, char const*, uint32_t, uint32_t) override { return path_; }
    bool GetFileItem(GUID const&, WBFILEITEM&) override { return false; }
    bool GetFilePathName(GUID const&, char const*, char*, uint32_t) override { return false; }

private:
    std::string path_;
};

// Built by the first makePage call and destroyed after main, so it outlives the pages, which hold
// its address and are local to the benchmarks.
PictureFiles& files() {
    static PictureFiles f;
    return f;
}

// A page of n objects spread over the image, the same for every run of n.
std::unique_ptr<CWBPage> makePage(int n) {
    auto page = std::make_unique<CWBPage>(&files());
    page->SetPageSize({kW, kH});
    // The seed is n itself, and mt19937 gives the same numbers on every platform. Taking the
    // remainder in coord, rather than a library distribution, keeps the positions independent of
    // the standard library too.
    std::mt19937 rng(static_cast<unsigned>(n));
    auto coord = [&](int max) { return static_cast<int32_t>(rng() % static_cast<unsigned>(max)); };
    for (int i = 0; i < n; ++i) {
        // The types go round from 1 to 10: object 0 gets 1, object 9 gets 10, object 10 gets 1
        // again. A page of 1000 thus has 100 of each.
        uint32_t type = 1 + static_cast<uint32_t>(i % 10);
        CWBObject* o =
            type == WBOBJ_PIC ? new CPicObject(&files()) : CreateWBObject(static_cast<uint32_t>(i), type);
        o->SetObjType(type);
        o->SetObjectID(static_cast<uint32_t>(i));
        o->SetLineColor(rng() & 0xFFFFFF);
        o->SetBrushColor(rng() & 0xFFFFFF);
        o->SetLineWidth(static_cast<uint8_t>(1 + rng() % 6));
        o->SetFillMode(static_cast<uint8_t>(rng() % 3));
        // x runs from 0 to 1799 and y from 0 to 999, which leaves room for the extent added below:
        // a line ends at 1918, 1078 at the furthest.
        int32_t x = coord(kW - 120), y = coord(kH - 80);
        tagPOINT p{x, y};
        switch (type) {
            case WBOBJ_LINE:
            case WBOBJ_ARROW:
                o->LButtonDown(p);
                o->LButtonUp({x + coord(120), y + coord(80)});
                break;
            case WBOBJ_PENCIL:
            case WBOBJ_MASKPENCIL:
                o->LButtonDown(p);
                // Nine moves 12 pixels apart, with the release at x + 120 as the last step, so
                // each stroke spans the same width and only its heights vary.
                for (int k = 1; k < 10; ++k) o->MouseMove({x + 12 * k, y + coord(60)});
                o->LButtonUp({x + 120, y});
                break;
            case WBOBJ_TEXT: {
                tagLOGFONTA f{};
                // In LOGFONT terms a negative height is the character height, here 16 pixels,
                // which matches setPixelSize(16) in drawRaw.
                f.lfHeight = -16;
                o->SetFont(f);
                o->SetText("note");
                o->SetRect({x, y, x + 100, y + 24});
                break;
            }
            case WBOBJ_HAND:
                o->LButtonDown(p);
                break;
            case WBOBJ_PIC:
                // All pictures carry the same GUID, which does no harm to the loading since
                // PictureFiles does not look at it.
                static_cast<CPicObject*>(o)->Create(GUID{1, 2, 3, {4}}, "p.png", 0, 1024);
                o->SetRect({x, y, x + 64, y + 48});
                break;
            default:
                // coord can return 0, so the added 4 keeps a shape from collapsing: widths run
                // from 4 to 123 and heights from 4 to 83.
                o->SetRect({x, y, x + coord(120) + 4, y + coord(80) + 4});
                break;
        }
        page->AddObject(o);
    }
    return page;
}

// The same primitives painted straight with QPainter.
void drawRaw(QPainter& p, CWBPage& page) {
    p.fillRect(QRectF(0, 0, kW, kH), Qt::white);
    // Built on the first call and kept, so later calls only paint it. It has the size of the
    // target rectangle below, so no scaling is needed.
    static QImage const cached = [] {
        QImage i(64, 48, QImage::Format_RGB32);
        i.fill(QColor(200, 120, 40));
        return i;
    }();
    QFont font("Arial");
    font.setPixelSize(16);
    for (CWBObject* o : page.GetObjects()) {
        tagPOINT const* pt = o->GetPoints();
        int n = o->GetPointCount();
        uint32_t c = o->GetLineColor();
        // The low byte is red and the third byte blue, the reverse of Qt's usual order: 0xFF8000
        // gives red 0, green 128, blue 255.
        QColor colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        QPen pen(colour, o->GetLineWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        switch (o->GetObjType()) {
            case WBOBJ_LINE:
            case WBOBJ_ARROW:
                p.setPen(pen);
                // The page's y axis points up and QPainter's points down, hence kH - y throughout:
                // a point at y = 100 is painted at 980.
                p.drawLine(pt[0].x, kH - pt[0].y, pt[1].x, kH - pt[1].y);
                break;
            case WBOBJ_PENCIL:
            case WBOBJ_MASKPENCIL: {
                QPainterPath path;
                path.moveTo(pt[0].x, kH - pt[0].y);
                for (int i = 1; i < n; ++i) path.lineTo(pt[i].x, kH - pt[i].y);
                p.strokePath(path, pen);
                break;
            }
            case WBOBJ_RECT:
            case WBOBJ_ROUNDRECT:
            case WBOBJ_ELLIPSE: {
                // Points 0 and 4 serve as opposite corners, with point 4 the higher one on the
                // page, so its y gives the top edge. Corners (10, 20) and (110, 70) become a
                // rectangle at 10, 1010 of 100 x 50.
                QRectF r(pt[0].x, kH - pt[4].y, pt[4].x - pt[0].x, pt[4].y - pt[0].y);
                p.setPen(pen);
                p.setBrush(QColor(o->GetBrushColor() & 0xFF, 0, 0));
                if (o->GetObjType() == WBOBJ_ELLIPSE)
                    p.drawEllipse(r);
                else
                    p.drawRect(r);
                break;
            }
            case WBOBJ_TEXT:
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(QRectF(pt[0].x, kH - pt[4].y, 100, 31), Qt::AlignLeft | Qt::TextWordWrap, "note");
                break;
            case WBOBJ_PIC:
                p.drawImage(QRectF(pt[0].x, kH - pt[4].y, 64, 48), cached);
                break;
            default:
                // Hand marks end up here and are not painted, so their cost counts on the model's
                // side only.
                break;
        }
    }
}

// The time the library reports for an iteration covers both sides together; the cost of each side
// is found in the counters alone.
void BM_DrawPage(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    auto page = makePage(n);
    QImage model(kW, kH, QImage::Format_ARGB32_Premultiplied),
        raw(kW, kH, QImage::Format_ARGB32_Premultiplied);
    // The update area is the whole image, so the model is asked for a full redraw each time.
    tagRECT area{0, 0, kW, kH};
    // The first draw decodes the pictures; it is timed apart.
    auto first = std::chrono::steady_clock::now();
    {
        platform::graphics::QPainterContext ctx(model, platform::graphics::Orientation::BottomUp);
        page->Draw(&ctx, 1, 1, &area);
        page->DrawText(&ctx, 1, 1);
    }
    state.counters["first_draw_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
    Stopwatch ours, base;
    for (auto _ : state) {
        ours.Start();
        {
            // The context lives in its own block so that its destructor runs before Stop, and
            // whatever it does on closing is timed. The QPainter of the baseline is scoped the
            // same way.
            platform::graphics::QPainterContext ctx(model, platform::graphics::Orientation::BottomUp);
            page->Draw(&ctx, 1, 1, &area);
            page->DrawText(&ctx, 1, 1);
        }
        ours.Stop();
        base.Start();
        {
            QPainter p(&raw);
            p.setRenderHint(QPainter::Antialiasing);
            drawRaw(p, *page);
        }
        base.Stop();
        benchmark::DoNotOptimize(model.constBits());
        benchmark::DoNotOptimize(raw.constBits());
    }
    // The mean over all iterations. With 0.05 s in 10 iterations and n = 1000, this is 0.005 s: 5
    // ms a draw and 5000 ns per object.
    double perIter = ours.Seconds() / static_cast<double>(state.iterations());
    state.counters["model_ms"] = perIter * 1e3;
    state.counters["ns_per_object"] = perIter * 1e9 / n;
    state.counters["x_raw"] = ours.Seconds() / base.Seconds();
}

void BM_HitTest(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    auto page = makePage(n);
    std::mt19937 rng(7);
    std::vector<tagPOINT> clicks(256);
    // The seed does not depend on n, so every page size is probed with the same 256 points, and
    // only the density of objects differs.
    for (auto& c : clicks) c = tagPOINT{static_cast<int32_t>(rng() % kW), static_cast<int32_t>(rng() % kH)};
    // The boxes, prepared once, as a spatial-index-free scan would keep them.
    std::vector<tagRECT> boxes;
    for (CWBObject* o : page->GetObjects()) {
        tagRECT r{0, 0, 0, 0};
        o->GetObjectRect(r);
        boxes.push_back(r);
    }
    Stopwatch ours, base;
    size_t k = 0;
    int hits = 0;
    for (auto _ : state) {
        tagPOINT c = clicks[k++ % clicks.size()];
        // The point is widened by one pixel each way, so a click at 100, 50 asks about 99, 49 to
        // 101, 51.
        tagRECT click{c.x - 1, c.y - 1, c.x + 1, c.y + 1};
        // A fresh list for each click, made and destroyed outside the timed span; only filling it
        // is counted.
        std::list<CWBObject*> found;
        ours.Start();
        hits += page->GetRectObjects(click, click, found);
        ours.Stop();
        base.Start();
        int top = -1;
        // Walks from the last object, taken as the topmost, and stops at the first box that is
        // hit. A click on empty ground visits all n boxes and leaves top at -1.
        for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i) {
            tagRECT out;
            if (IntersectRect(out, boxes[static_cast<size_t>(i)], click)) {
                top = i;
                break;
            }
        }
        base.Stop();
        benchmark::DoNotOptimize(top);
    }
    double perIter = ours.Seconds() / static_cast<double>(state.iterations());
    state.counters["model_us"] = perIter * 1e6;
    state.counters["ns_per_object"] = perIter * 1e9 / n;
    state.counters["x_bbox"] = ours.Seconds() / base.Seconds();
    // The mean of what GetRectObjects returned per click.
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The sizes span a factor of 20: if ns_per_object stays level across them, the time grows in
// proportion to the count.
BENCHMARK(BM_DrawPage)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTest)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the user has already set. This must come before the
    // application object, which reads the variable when it is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt gets an argument list of its own, so the benchmark flags go to the benchmark library
    // alone. Qt keeps a reference to the count and the pointers, so both must live as long as app.
    int qargc = 1;
    char name[] = "bench_wb";
    char* qargv[] = {name, nullptr};
    QGuiApplication app(qargc, qargv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
