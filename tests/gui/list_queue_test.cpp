// The blog list keeps the run's queue: only clicks and Space change the selection,
// every navigation key moves only the caret, and the caret is drawn on the item that
// 削除 removes.
#include "window_fixture.h"

#include "blog_list.h"
#include "codepage.h"
#include "ping_run.h"
#include "server_list.h"
#include "support/loopback_server.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

namespace corvalle {
namespace {

class ListQueueTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("List", "about:blank");
        BlogList list;
        for (int i = 0; i < 12; ++i) list.Add("http://b" + std::to_string(i) + "/", "Blog " + std::to_string(i));
        ASSERT_TRUE(list.Save(kBlogFileName));
    }
    void Press(int key) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = key;
        down.SetEventObject(dlg_->list());
        dlg_->list()->GetEventHandler()->ProcessEvent(down);
    }
    // Visible rows of the list whose painting shows the caret's dotted frame on its left edge.
    std::vector<int> RowsWithAFrame() {
        CBlogListBox* list = dlg_->list();
        std::vector<int> rows;
        const int first = static_cast<int>(list->GetVisibleRowsBegin());
        for (int row = first; row < static_cast<int>(list->GetVisibleRowsEnd()); ++row) {
            const wxRect item = list->GetItemRect(static_cast<size_t>(row));
            const wxRect rect(0, 0, item.width, item.height);
            wxBitmap shot(rect.GetSize());
            {
                wxMemoryDC memory(shot);
                list->PaintRow(memory, rect, static_cast<size_t>(row));
            }
            const wxImage image = shot.ConvertToImage();
            // The frame is one pixel wide: its column differs from the next one in, whatever
            // the row's own colour (a selected row is filled).
            auto pixel = [&](int x, int y) { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };
            int inked = 0;
            for (int y = 2; y < rect.height - 2; ++y) inked += pixel(1, y) != pixel(2, y);
            if (inked >= 2) rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(ListQueueTest, NavigationKeysMoveOnlyTheCaretDuringARun) {
    test::LoopbackServer server;
    server.SetMode(test::LoopbackServer::Mode::Silent);
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\n");
    ASSERT_TRUE(Open());
    ClickItem(1);
    ClickItem(4);
    ClickItem(7);
    Click(IDC_PING);  // the run's queue: 1, 4 and 7
    ASSERT_FALSE(dlg_->run().idle());
    const std::vector<int> queue{1, 4, 7};
    struct Step {
        int key, caret;
    } steps[] = {{WXK_HOME, 0}, {WXK_PAGEDOWN, -1}, {WXK_PAGEDOWN, -1}, {WXK_END, 11},
                 {WXK_PAGEUP, -1},  {WXK_UP, -1},   {WXK_DOWN, -1},     {WXK_NUMPAD_PAGEDOWN, -1}};
    int before = dlg_->caret();
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_EQ(Selection(), queue) << "key " << s.key;
        if (s.caret >= 0) {
            EXPECT_EQ(dlg_->caret(), s.caret) << "key " << s.key;
        }
        if (s.key == WXK_PAGEDOWN) {
            EXPECT_GT(dlg_->caret(), before);
        }
        if (s.key == WXK_PAGEUP) {
            EXPECT_LT(dlg_->caret(), before);
        }
        before = dlg_->caret();
    }
    Press(WXK_HOME);
    Press(WXK_SPACE);  // Space toggles the caret item: it joins the queue
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 4, 7}));
    messages_.AnswerNext(MsgAnswer::Yes);
    Click(IDC_PING);
}

TEST_F(ListQueueTest, TheCaretIsDrawnAndIsWhatDeleteRemoves) {
    ASSERT_TRUE(Open());
    ClickItem(2);
    Press(WXK_DOWN);
    Press(WXK_DOWN);
    ASSERT_EQ(dlg_->caret(), 4);
    EXPECT_EQ(RowsWithAFrame(), std::vector<int>{4}) << "the frame stands on the caret item only";
    Ctl(IDC_URL)->SetFocus();  // drawn without the focus too
    test::WaitFor([&] { return wxWindow::FindFocus() != dlg_->list(); }, "the list lost the focus");
    EXPECT_EQ(RowsWithAFrame(), std::vector<int>{4});

    Click(IDC_DELETE);
    ASSERT_EQ(dlg_->blogs().size(), 11u);
    EXPECT_EQ(dlg_->blogs().Url(4), "http://b5/") << "the framed blog went";
    EXPECT_EQ(dlg_->blogs().Url(3), "http://b3/");
    EXPECT_EQ(Selection(), std::vector<int>{2}) << "the others keep their selection";
}

}  // namespace
}  // namespace corvalle
