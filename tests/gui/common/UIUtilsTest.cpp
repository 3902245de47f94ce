/*
 * Tests the helpers that silence a widget's signals and that move the focus. Suspensions behave as
 * a stack: a call with true blocks an object, and one with null and false restores the object
 * blocked last. The scoped variant ties this to a block's lifetime.
 */
#include "gui/common/UIUtils.h"
#include "util/Assert.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(SuspendEvent, SilencesAndRestoresInNestedOrder)
{
    QComboBox outer, inner;
    outer.addItems({"a", "b", "c"});
    inner.addItems({"a", "b"});
    int changes = 0;
    QObject::connect(&outer, &QComboBox::currentIndexChanged, [&] { ++changes; });

    TUIUtils::SuspendEvent(&outer, "currentIndexChanged", true);
    TUIUtils::SuspendEvent(&inner, "currentIndexChanged", true);
    outer.setCurrentIndex(1);
    TUIUtils::SuspendEvent(nullptr, nullptr, false);  // restores inner
    EXPECT_TRUE(outer.signalsBlocked());
    TUIUtils::SuspendEvent(nullptr, nullptr, false);  // restores outer
    EXPECT_EQ(changes, 0);
    // The change from 0 to 1 was silenced; this one, from 1 to 2, is the first to be counted.
    outer.setCurrentIndex(2);
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(TUIUtils::SuspendEvent(&outer, "noSuchSignal", true), EAssertionFailed);
}

TEST(SuspendEvent, AScopedSuspensionRestoresHoweverItsBlockEnds)
{
    QComboBox box;
    box.addItems({"a", "b"});
    try {
        const TScopedEventSuspension quiet(&box, "currentIndexChanged");
        EXPECT_TRUE(box.signalsBlocked());
        // Unwinding destroys the guard before the handler runs, so the check after it sees the
        // signals restored.
        throw std::runtime_error("a command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(box.signalsBlocked());
    // An object silenced before stays silenced.
    box.blockSignals(true);
    {
        const TScopedEventSuspension quiet(&box, "currentIndexChanged");
    }
    EXPECT_TRUE(box.signalsBlocked());
}

TEST(FocusControl, BringsItsTabPageToTheFront)
{
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* edit = new QLineEdit("text", second);
    tabs.addTab(first, "1");
    tabs.addTab(second, "2");
    tabs.show();
    // The first page added is the current one, so the edit starts on a hidden page.
    TUIUtils::FocusAndSelectAll(edit);
    EXPECT_EQ(tabs.currentWidget(), second);
    EXPECT_EQ(edit->selectedText(), "text");
}
