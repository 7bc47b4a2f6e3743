#include "../liveview/livegridfixture.h"

#include "playback/widget_playback.h"
#include "widgets/kvtreeview.h"

#include <QApplication>

// The channel tree of the remote playback page worked by keyboard, as a user does: a click on a
// row, then the arrow keys, which go wherever the keyboard focus is.

namespace {

const QByteArray Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

} // namespace

class tst_PlaybackTreeKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void arrowKeysExpandAndCollapseTheClickedGroup();

private:
    LiveGrid::Client m_client;
};

void tst_PlaybackTreeKeys::initTestCase()
{
    QVERIFY(LiveGrid::setUpOnce());
}

void tst_PlaybackTreeKeys::cleanupTestCase()
{
    QKVAdapterRelease();
    KVLanguage::release();
}

void tst_PlaybackTreeKeys::cleanup()
{
    m_client.stop();
}

void tst_PlaybackTreeKeys::arrowKeysExpandAndCollapseTheClickedGroup()
{
    QString error;
    QVERIFY2(m_client.start(Fleet, { { "dvr", "10.1.0.1", "admin", "pw", 4 } }, &error), qPrintable(error));
    QVERIFY(m_client.waitReady(0));

    Widget_Playback page;
    page.resize(1100, 760);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    KvTreeView* tree = page.tree();
    const QModelIndex group = tree->model()->index(0, 0);
    QVERIFY(group.isValid());
    tree->collapseAll();

    // On the text of the row, away from the branch mark a click would toggle by itself.
    QRect row = tree->visualRect(group);
    QVERIFY(!row.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
    QCOMPARE(tree->currentIndex(), group);
    QVERIFY(!tree->isExpanded(group));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(tree->isExpanded(group));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QVERIFY(!tree->isExpanded(group));
}

QTEST_MAIN(tst_PlaybackTreeKeys)
#include "tst_playbacktreekeys.moc"
