/*
 * Shows one board page inside a scroll area built from Qt widgets, and registers a factory that
 * creates such views. Resizing the visible area reports its size to the base container; the
 * layout, repaint and scroll hooks then carry the base's state over to the widgets. Painting goes
 * the other way: the page widget turns Qt's dirty rectangle into y-up coordinates and asks the
 * container to draw.
 */
#include "MultiWhiteBoard/pageview/WBQtPageViews.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/graphics/QPainterContext.h"
#include "platform/runloop/MainThread.h"

namespace {

// The visible area tells its container its size.
class WBScrollArea : public QScrollArea {
public:
    WBScrollArea(WBPageContainerView* owner, QWidget* parent) : QScrollArea(parent), m_pOwner(owner) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // In a scroll area this event carries the viewport's size, so the frame and any visible
        // scroll bars are already excluded.
        m_pOwner->SetFrameSize(event->size().width(), event->size().height());
    }

private:
    WBPageContainerView* m_pOwner;
};

}  // namespace

WBPageItemView::WBPageItemView(WBPageContainerView* owner, QWidget* parent)
    : QWidget(parent), m_pOwner(owner) {
    // Qt does not clear the background for this widget, so DrawPage has to cover the whole dirty
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WBPageItemView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect r = event->rect();
    // In a page 300 high, a dirty area with top 10 and height 20 becomes y 270 to 290.
    const int h = height();
    // The dirty area in the page's own terms: y upwards from the bottom.
    const tagRECT dirty{r.left(), h - (r.top() + r.height()), r.left() + r.width(), h - r.top()};
    platform::graphics::QPainterContext context(painter, h, platform::graphics::Orientation::BottomUp);
    m_pOwner->DrawPage(&context, dirty);
}

WBQtPageContainerView::WBQtPageContainerView(QWidget* parent, tagSIZE pageSize, uint32_t wbID,
                                             IWMultiWBController* controller)
    : WBPageContainerView(pageSize, wbID, controller) {
    QV_ASSERT_MAIN_THREAD();
    m_pContainer = new QWidget(parent);
    m_pContainer->setObjectName("WBPageContainerView");
    auto* layout = new QVBoxLayout(m_pContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pScroll = new WBScrollArea(this, m_pContainer);
    m_pScroll->setFrameShape(QFrame::StyledPanel);
    m_pScroll->setFrameShadow(QFrame::Sunken);
    m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pDocument = new QWidget;
    m_pDocument->setAutoFillBackground(true);
    QPalette grey = m_pDocument->palette();
    grey.setColor(QPalette::Window, QColor(230, 230, 230));
    m_pDocument->setPalette(grey);
    m_pPage = new WBPageItemView(this, m_pDocument);
    m_pScroll->setWidget(m_pDocument);
    // The document must keep the size OnLayout gives it instead of being stretched to the
    // viewport.
    m_pScroll->setWidgetResizable(false);
    layout->addWidget(m_pScroll);
    if (parent) {
        // A widget can hold only one layout, so an existing one is reused.
        if (!parent->layout()) {
            auto* host = new QVBoxLayout(parent);
            host->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(m_pContainer);
    }
    m_pContainer->show();
    // While the base constructor runs, virtual calls do not reach this class, so the first layout
    // is applied here, once the widgets exist.
    OnLayout();
}

// The QPointer becomes null when Qt deletes the container, which makes this delete a no-op.
// Otherwise the scroll area, document and page are deleted with it as its children.
WBQtPageContainerView::~WBQtPageContainerView() {
    // The delegate may already have deleted its view with ours inside.
    delete m_pContainer.data();
}

QWidget* WBQtPageContainerView::PageWidget() const {
    return m_pPage;
}

void WBQtPageContainerView::OnLayout() {
    if (!m_pDocument) return;
    const WBPageLayout& l = Layout();
    // With a document 400 high and a page 300 high at y 20, the page's top lands at 400 - 20 - 300
    // = 80.
    m_pDocument->resize(l.docWidth, l.docHeight);
    // From the layout's y-up terms to the widget's top-down ones.
    m_pPage->setGeometry(l.pageX, l.docHeight - l.pageY - l.pageHeight, l.pageWidth, l.pageHeight);
    // Showing or hiding a bar changes the viewport's size, which comes back through
    // WBScrollArea::resizeEvent.
    m_pScroll->setHorizontalScrollBarPolicy(l.hScroller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_pScroll->setVerticalScrollBarPolicy(l.vScroller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void WBQtPageContainerView::OnRepaint() {
    if (m_pPage) m_pPage->update();
}

void WBQtPageContainerView::OnScroll() {
    if (!m_pScroll) return;
    // Scroll bars clamp values to their range, which follows the document's size, so the layout
    // has to be applied before a new position.
    m_pScroll->horizontalScrollBar()->setValue(ScrollX());
    m_pScroll->verticalScrollBar()->setValue(ScrollY());
}

void InstallQtPageViews() {
    MultiWBViewCppAdaptor::SetContainerFactory(
        [](void* parent, tagSIZE pageSize, uint32_t wbID, IWMultiWBController* controller) {
            // The static_cast cannot check the handle: the delegate must return a pointer that was
            // a QWidget* when it became void*.
            return std::unique_ptr<WBPageContainerView>(
                new WBQtPageContainerView(static_cast<QWidget*>(parent), pageSize, wbID, controller));
        });
}
