// The page views on Qt Widgets: for each board a scrolling area with a grey
// surround and margins of 20 around one page, sized by the zoom, placed in
// the view the meeting window gives for the board; the page inside draws the
// board's current page through the set controller into a QPainter, with y
// growing upwards as the boards keep it (pictures and text stay upright).
// The views take no mouse, key or size input from the user. Main thread
// only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "MultiWhiteBoard/MultiWBViewCppAdaptor.h"

class QScrollArea;
class WBPageItemView;

class WBQtPageContainerView : public WBPageContainerView {
public:
    // `parent` is the delegate's view for the board (a QWidget*).
    WBQtPageContainerView(QWidget* parent, tagSIZE pageSize, uint32_t wbID, IWMultiWBController* controller);
    ~WBQtPageContainerView() override;

    QWidget* Widget() const { return m_pContainer; }
    QWidget* PageWidget() const;
    QScrollArea* ScrollArea() const { return m_pScroll; }

protected:
    void OnLayout() override;
    void OnRepaint() override;
    void OnScroll() override;

private:
    QPointer<QWidget> m_pContainer;
    QScrollArea* m_pScroll = nullptr;
    QWidget* m_pDocument = nullptr;
    WBPageItemView* m_pPage = nullptr;
};

// The page of a container: paints through the container's DrawPage.
class WBPageItemView : public QWidget {
public:
    WBPageItemView(WBPageContainerView* owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WBPageContainerView* m_pOwner;
};

// Every view bridge made from now on places Qt page views.
void InstallQtPageViews();
