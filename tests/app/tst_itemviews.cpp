// The address entry and the item-view extensions: IPCtrl's keys, the decimal-point delegate, the
// copying tree and the folders-first sort proxy.

#include "tests/support/guitest/programlook.h"
#include "tests/support/hangbound.h"
#include "widgets/dirsfirstsortfilterproxymodel.h"
#include "widgets/ipctrl.h"
#include "widgets/numberdelegate.h"
#include "widgets/proxysortedfilesystemmodel.h"
#include "widgets/qcustomtreewidget.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Plays a key script on whatever octet has the focus: digits, "." and "," as typed, "<" and ">"
// the arrow keys, "B" Backspace. Queued work runs after each key, as it would between keystrokes.
void play(const QString &script)
{
    // The focus widget is looked up again for every key, since a key may move the focus to another
    // octet. processEvents lets a queued focus change take place before the next key is sent.
    for (const QChar ch : script) {
        QWidget *target = QApplication::focusWidget();
        // A failed QVERIFY returns from play only. The failure is still recorded for the test.
        QVERIFY(target);
        if (ch == QLatin1Char('<'))
            QTest::keyClick(target, Qt::Key_Left);
        else if (ch == QLatin1Char('>'))
            QTest::keyClick(target, Qt::Key_Right);
        else if (ch == QLatin1Char('B'))
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClick(target, ch.toLatin1());
        QCoreApplication::processEvents();
    }
}

QList<QLineEdit *> octets(IPCtrl &ctrl)
{
    // Sorted by x position so that index 0 is the leftmost octet, whatever order findChildren
    // returns.
    QList<QLineEdit *> edits = ctrl.findChildren<QLineEdit *>();
    std::sort(edits.begin(), edits.end(),
              [](const QLineEdit *a, const QLineEdit *b) { return a->x() < b->x(); });
    return edits;
}

// The columns of an image that hold ink (anything not white).
QList<int> inkColumns(const QImage &image)
{
    // The columns come out in ascending order, which the callers rely on when they use last() and
    // std::upper_bound.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

// Makes the folder `root` with the given sub-folders and empty files, named relative to it.
bool makeEntries(const QString &root, const QStringList &folders, const QStringList &files)
{
    // Stops at the first folder or file that cannot be made. Each file is made empty by opening it
    // for writing.
    if (!QDir().mkpath(root))
        return false;
    for (const QString &folder : folders) {
        if (!QDir().mkpath(root + QLatin1Char('/') + folder))
            return false;
    }
    for (const QString &name : files) {
        QFile file(root + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// The names of the proxy's rows under the folder it shows.
QStringList proxyNames(const QSortFilterProxyModel &proxy, const QModelIndex &sourceRoot)
{
    // The rows are read under the proxy's copy of the source folder, using the display text of
    // column 0.
    const QModelIndex proxyRoot = proxy.mapFromSource(sourceRoot);
    QStringList names;
    for (int row = 0; row < proxy.rowCount(proxyRoot); ++row)
        names << proxy.index(row, 0, proxyRoot).data().toString();
    return names;
}

// The file model of the dive tree, sorted by the proxy alone as entries arrive, as the window
// sets them up.
struct SortedFiles
{
    // Declared before the proxy, so the proxy is destroyed first, while its source model still
    // exists.
    ProxySortedFileSystemModel files;
    DirsFirstSortFilterProxyModel proxy;

    explicit SortedFiles(const QString &root)
    {
        // The proxy is set to sort, case-insensitively and dynamically, before setRootPath starts
        // the listing. Every entry is therefore sorted in by the proxy as it arrives.
        files.setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
        proxy.setSourceModel(&files);
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.sort(0, Qt::AscendingOrder);
        proxy.setDynamicSortFilter(true);
        sourceRoot = files.setRootPath(root);
    }
    // Kept as a persistent index so that it stays valid while rows are inserted, removed or moved
    // under it.
    QPersistentModelIndex sourceRoot;
};

} // namespace

class tst_ItemViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ipCtrlBuild();
    void ipCtrlKeys_data();
    void ipCtrlKeys();
    void ipCtrlReportsAddressWhenMovingOn();
    void ipCtrlSetText_data();
    void ipCtrlSetText();
    void numberDelegateAlignsOnThePoint();
    void numberDelegateDrawsNoSelection();
    void treeCopiesSelection();
    void treeCopiesParentAndChildAsTwoLines();
    void treeIgnoresNavigationKeys();
    void foldersFirst_data();
    void foldersFirst();
    void parentEntryFirst();
    void namesComparedAsTexts();
    void largeFolderSortedAsItArrives();
    void changedEntryIsSortedAgain();
    void filterChangedAfterListingApplies();
    void rowsAnswerAsTheFileModel();

private:
    // Shared by all the tests. Each test works in its own sub-folder of it ("sorted",
    // "withparent", "texts", "large" and so on).
    QTemporaryDir m_dir;
};

void tst_ItemViews::initTestCase()
{
    // An empty text means the look was applied. Otherwise the text lists what failed.
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QVERIFY(m_dir.isValid());
}

void tst_ItemViews::ipCtrlBuild()
{
    IPCtrl ctrl;
    const QList<QLineEdit *> edits = octets(ctrl);
    // Four octet edits and three dot labels. With every octet empty the address reads "...", the
    // four empty parts joined by dots.
    QCOMPARE(edits.size(), 4);
    for (QLineEdit *edit : edits) {
        QVERIFY(!edit->hasFrame());
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
        QVERIFY(qobject_cast<const QRegularExpressionValidator *>(edit->validator()));
    }
    const QList<QLabel *> dots = ctrl.findChildren<QLabel *>();
    QCOMPARE(dots.size(), 3);
    for (QLabel *dot : dots) {
        QCOMPARE(dot->text(), QStringLiteral("."));
        QCOMPARE(dot->styleSheet(), QStringLiteral("background: white"));
    }
    QCOMPARE(ctrl.frameShape(), QFrame::StyledPanel);
    QCOMPARE(ctrl.frameShadow(), QFrame::Sunken);
    QCOMPARE(ctrl.maximumWidth(), 200);
    QCOMPARE(ctrl.text(), QStringLiteral("..."));
}

void tst_ItemViews::ipCtrlKeys_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("startOctet");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("focusOctet");
    QTest::addColumn<QString>("selected");

    // An empty initial address stands for "...". The start octet gets the focus with its cursor at
    // the end. After the script, the address, the focused octet and that octet's selected text are
    // checked.
    QTest::newRow("three digits move on") << "" << 0 << "192"
                                          << "192..." << 1 << "";
    QTest::newRow("a lone zero moves on") << "" << 0 << "0"
                                          << "0..." << 1 << "";
    // After "1" more digits can still follow, so the focus stays. A lone "0" moves on, since no
    // digit may follow a leading zero.
    QTest::newRow("zero after one gives ten") << "" << 0 << "10"
                                              << "10..." << 0 << "";
    // 256 would exceed 255, so the "6" is refused, "25" remains, and the focus stays in the first
    // octet.
    QTest::newRow("256 is refused at the 6") << "" << 0 << "256"
                                             << "25..." << 0 << "";
    // The first "0" fills octet 0 and moves on, and the second "0" does the same in octet 1. This
    // leaves the focus in octet 2.
    QTest::newRow("leading zero refused") << "" << 0 << "00"
                                          << "0.0.." << 2 << "";
    QTest::newRow("full stops step on") << "" << 0 << "1.2.3.4"
                                        << "1.2.3.4" << 3 << "";
    QTest::newRow("commas step on") << "" << 0 << "7,8"
                                    << "7.8.." << 1 << "";
    // A full stop in the last octet has no octet to move to, so it changes neither the text nor
    // the focus.
    QTest::newRow("full stop in the last octet") << "" << 0 << "1.2.3.4."
                                                 << "1.2.3.4" << 3 << "";
    QTest::newRow("zero in the last octet") << "" << 0 << "1.2.3.00"
                                            << "1.2.3.0" << 3 << "";
    // Each "." typed right after an automatic step lands in an empty octet, where it is ignored.
    // It therefore does not skip an octet.
    QTest::newRow("full stop after an automatic step") << "" << 0 << "192.168.1.20"
                                                       << "192.168.1.20" << 3 << "";
    QTest::newRow("full stop in an empty octet") << "" << 0 << "."
                                                 << "..." << 0 << "";
    QTest::newRow("every octet full") << "" << 0 << "255.255.255.255"
                                      << "255.255.255.255" << 3 << "";
    // Moving right from the end of octet 0 enters octet 1 with its whole text, "20", selected.
    QTest::newRow("right at the end steps on") << "10.20.30.40" << 0 << ">"
                                               << "10.20.30.40" << 1 << "20";
    QTest::newRow("right at the end of the last") << "10.20.30.40" << 3 << ">"
                                                  << "10.20.30.40" << 3 << "";
    // The "9" replaces the selected "20".
    QTest::newRow("typing over the selected octet") << "10.20.30.40" << 0 << ">9"
                                                    << "10.9.30.40" << 1 << "";
    QTest::newRow("left inside an octet stays") << "10.20.30.40" << 1 << "<"
                                                << "10.20.30.40" << 1 << "";
    // The cursor starts at the end of "20". Two left moves reach the start of the octet, and the
    // third steps back to octet 0.
    QTest::newRow("left at the start steps back") << "10.20.30.40" << 1 << "<<<"
                                                  << "10.20.30.40" << 0 << "";
    // After "12." the focus is in the empty octet 1. The Backspace returns to octet 0 without
    // deleting any of "12".
    QTest::newRow("backspace in an empty octet steps back") << "" << 0 << "12.B"
                                                            << "12..." << 0 << "";
    // The cursor is at the end of "30", so Backspace removes the "0" and the focus stays in octet
    // 2.
    QTest::newRow("backspace deletes inside an octet") << "10.20.30.40" << 2 << "B"
                                                       << "10.20.3.40" << 2 << "";
}

void tst_ItemViews::ipCtrlKeys()
{
    QFETCH(QString, initial);
    QFETCH(int, startOctet);
    QFETCH(QString, script);
    QFETCH(QString, address);
    QFETCH(int, focusOctet);
    QFETCH(QString, selected);

    IPCtrl ctrl;
    // An empty initial value is given as "...", so every octet starts empty.
    ctrl.setText(initial.isEmpty() ? QStringLiteral("...") : initial);
    ctrl.show();
    // The window must be active before the key clicks can reach the focused octet.
    QVERIFY(QTest::qWaitForWindowActive(&ctrl));
    const QList<QLineEdit *> edits = octets(ctrl);
    edits[startOctet]->setFocus();
    // The cursor is placed at the end, as if the octet's text had just been typed.
    edits[startOctet]->setCursorPosition(edits[startOctet]->text().size());
    QCOMPARE(QApplication::focusWidget(), edits[startOctet]);

    play(script);
    QCOMPARE(ctrl.text(), address);
    QCOMPARE(QApplication::focusWidget(), edits[focusOctet]);
    QCOMPARE(edits[focusOctet]->selectedText(), selected);
}

void tst_ItemViews::ipCtrlReportsAddressWhenMovingOn()
{
    IPCtrl ctrl;
    ctrl.show();
    QVERIFY(QTest::qWaitForWindowActive(&ctrl));
    const QList<QLineEdit *> edits = octets(ctrl);
    edits[0]->setFocus();
    QSignalSpy changes(&ctrl, &IPCtrl::ipChanged);
    play(QStringLiteral("192"));
    // One report for each digit. The last one carries the whole address after the automatic step.
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("192..."));
    QCOMPARE(QApplication::focusWidget(), edits[1]);

    // Backspace at the start of an empty octet steps back without deleting there.
    play(QStringLiteral("B"));
    QCOMPARE(QApplication::focusWidget(), edits[0]);
    QCOMPARE(edits[0]->text(), QStringLiteral("192"));
    QCOMPARE(edits[0]->cursorPosition(), 3);
}

void tst_ItemViews::ipCtrlSetText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four parts") << "192.168.1.20"
                                << "192.168.1.20";
    QTest::newRow("empty parts kept") << "10..3."
                                      << "10..3.";
    QTest::newRow("two parts") << "10.1"
                               << "10.1..";
    QTest::newRow("nothing") << ""
                             << "...";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "1.2.3.4";
}

void tst_ItemViews::ipCtrlSetText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    IPCtrl ctrl;
    // An address is set first so each row also shows that setText clears octets it is not given.
    // For example, "10.1" leaves no "9" behind.
    ctrl.setText(QStringLiteral("9.9.9.9"));
    ctrl.setText(text);
    QCOMPARE(ctrl.text(), shown);
}

void tst_ItemViews::numberDelegateAlignsOnThePoint()
{
    QStandardItemModel model(1, 1);
    NumberDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 24);
    option.font = QFont(QStringLiteral("Open Sans"), 10);
    option.fontMetrics = QFontMetrics(option.font);
    // x is the column where a centred point begins: the rectangle's centre minus half the point's
    // advance. With a 120-wide rectangle the centre is 59, so an advance of 4 gives x = 57.
    const int point = option.fontMetrics.horizontalAdvance(QLatin1Char('.'));
    const int x = option.rect.center().x() - point / 2;

    const auto render = [&](const QString &text, const QModelIndex &index) {
        model.setData(model.index(0, 0), text);
        // The image is filled white, so every pixel that is not white counts as ink for
        // inkColumns.
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        delegate.paint(&painter, option, index);
        painter.end();
        return image;
    };
    const QModelIndex cell = model.index(0, 0);

    // "12.5": the integer part ends left of the centre, the point and fraction follow.
    const QImage withFraction = render(QStringLiteral("12.5"), cell);
    const QImage integerOnly = render(QStringLiteral("12"), cell);
    const QList<int> integerInk = inkColumns(integerOnly);
    QVERIFY(!integerInk.isEmpty());
    QVERIFY2(integerInk.last() < x, qPrintable(QString::number(integerInk.last())));
    // The integer part must end within 3 columns to the left of the point's start.
    QVERIFY(integerInk.last() >= x - 3); // ends just left of the point
    QVERIFY(inkColumns(withFraction).last() > x);
    // Every column left of x is the same in "12.5" and "12". The fraction changes nothing before
    // the point, and the integer part is drawn in the same place.
    for (int column = 0; column < x; ++column) {
        for (int y = 0; y < withFraction.height(); ++y)
            QCOMPARE(withFraction.pixel(column, y), integerOnly.pixel(column, y));
    }

    // "7" ends at the same place as the integer part of "12.5"; "3.25" puts its point where
    // "12.5" has its point.
    const QList<int> seven = inkColumns(render(QStringLiteral("7"), cell));
    QVERIFY(seven.last() < x && seven.last() >= x - 3);
    const QList<int> threeInk = inkColumns(render(QStringLiteral("3"), cell));
    const QList<int> threePoint = inkColumns(render(QStringLiteral("3.25"), cell));
    const QList<int> twelvePoint = inkColumns(render(QStringLiteral("12.5"), cell));
    // On the ascending ink columns, upper_bound finds the first ink after the integer part, where
    // the point begins. The point must begin at the same column for "3.25" as for "12.5".
    const int firstAfterThree
        = *std::upper_bound(threePoint.begin(), threePoint.end(), threeInk.last());
    const int firstAfterTwelve
        = *std::upper_bound(twelvePoint.begin(), twelvePoint.end(), integerInk.last());
    QCOMPARE(firstAfterThree, firstAfterTwelve);

    // No model: nothing drawn.
    QVERIFY(inkColumns(render(QStringLiteral("12.5"), QModelIndex())).isEmpty());
}

void tst_ItemViews::numberDelegateDrawsNoSelection()
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("42.75"));
    NumberDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 80, 20);
    // The default font of the option is measured here, since this test only compares drawings with
    // each other.
    option.fontMetrics = QFontMetrics(option.font);
    QImage plain(option.rect.size(), QImage::Format_RGB32);
    plain.fill(Qt::white);
    // Copied before any painting, so both images start out white.
    QImage selected = plain;
    {
        QPainter painter(&plain);
        painter.setPen(Qt::blue);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    // With Selected and HasFocus set, the drawing must be identical to the plain one, so neither a
    // highlight nor a focus frame is painted.
    option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
    {
        QPainter painter(&selected);
        painter.setPen(Qt::blue);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    QCOMPARE(selected, plain);
    // Drawn in the painter's pen.
    bool blue = false;
    // Looks for one strongly blue pixel, which shows the text took the painter's blue pen.
    for (int y = 0; y < plain.height() && !blue; ++y)
        for (int x = 0; x < plain.width() && !blue; ++x)
            blue = qBlue(plain.pixel(x, y)) > 200 && qRed(plain.pixel(x, y)) < 100;
    QVERIFY(blue);
}

void tst_ItemViews::treeCopiesSelection()
{
    QCustomTreeWidget tree;
    tree.setColumnCount(3);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Three rows of three cells each.
    const QStringList rows[] = {
        {"12", "2026-05-14", "32.5"}, {"13", "2026-05-15", "18.0"}, {"14", "2026-05-16", "40.1"}};
    for (const QStringList &row : rows)
        tree.addTopLevelItem(new QTreeWidgetItem(row));
    tree.show();
    QVERIFY(QTest::qWaitForWindowActive(&tree));
    QSignalSpy copies(&tree, &QCustomTreeWidget::copyToClipboard);

    // Two rows picked with the mouse: the first, then the second with Shift.
    QWidget *viewport = tree.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                      tree.visualItemRect(tree.topLevelItem(0)).center());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      tree.visualItemRect(tree.topLevelItem(1)).center());
    // Ctrl+C sends one emission. Cells are joined by tabs, rows by newlines, and no newline
    // follows the last row.
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(copies.count(), 1);
    QCOMPARE(copies.takeFirst().at(0).toString(),
             QStringLiteral("12\t2026-05-14\t32.5\n13\t2026-05-15\t18.0"));

    // Rows apart: still one line each, no newline at the end.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                      tree.visualItemRect(tree.topLevelItem(0)).center());
    // Ctrl-clicking row 2 adds it to row 0 alone, so the skipped row 1 is left out of the copy.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                      tree.visualItemRect(tree.topLevelItem(2)).center());
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(copies.takeFirst().at(0).toString(),
             QStringLiteral("12\t2026-05-14\t32.5\n14\t2026-05-16\t40.1"));
}

void tst_ItemViews::treeCopiesParentAndChildAsTwoLines()
{
    QCustomTreeWidget tree;
    tree.setColumnCount(2);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *parent = new QTreeWidgetItem(QStringList {"Battery", "3.9 V"});
    auto *child = new QTreeWidgetItem(parent, QStringList {"Cell 1", "1.95 V"});
    tree.addTopLevelItem(parent);
    tree.expandAll();
    QSignalSpy copies(&tree, &QCustomTreeWidget::copyToClipboard);
    parent->setSelected(true);
    child->setSelected(true);
    // Both items are selected directly, so the copy must hold one line for each, parent first.
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(copies.count(), 1);
    // Both have row 0, under different parents.
    QCOMPARE(copies.first().at(0).toString(), QStringLiteral("Battery\t3.9 V\nCell 1\t1.95 V"));
}

void tst_ItemViews::treeIgnoresNavigationKeys()
{
    QCustomTreeWidget tree;
    for (const char *name : {"alpha", "bravo", "charlie"})
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList {QString::fromLatin1(name)}));
    tree.show();
    QVERIFY(QTest::qWaitForWindowActive(&tree));
    tree.setCurrentItem(tree.topLevelItem(0));
    QSignalSpy copies(&tree, &QCustomTreeWidget::copyToClipboard);
    // Down, End, PageDown and a plain C without Control must each leave the current item on the
    // first row, and none of them may copy.
    for (int key : {int(Qt::Key_Down), int(Qt::Key_End), int(Qt::Key_PageDown), int(Qt::Key_C)}) {
        QTest::keyClick(&tree, Qt::Key(key));
        QCOMPARE(tree.currentItem(), tree.topLevelItem(0));
    }
    QCOMPARE(copies.count(), 0);
}

void tst_ItemViews::foldersFirst_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Folders come before files in both orders. Only the order within each group is reversed.
    QTest::newRow("ascending") << int(Qt::AscendingOrder)
                               << QStringList {"b", "d", "a.ccl", "c.ccl"};
    QTest::newRow("descending") << int(Qt::DescendingOrder)
                                << QStringList {"d", "b", "c.ccl", "a.ccl"};
}

void tst_ItemViews::foldersFirst()
{
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    const QString root = m_dir.filePath(QStringLiteral("sorted"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/b")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/d")));
    for (const char *name : {"a.ccl", "c.ccl"}) {
        QFile file(root + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("x") == 1);
    }

    QFileSystemModel files;
    files.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    const QModelIndex sourceRoot = files.setRootPath(root);
    DirsFirstSortFilterProxyModel proxy;
    proxy.setSourceModel(&files);
    // The file model lists the folder in the background, so the test waits for all four rows
    // before it sorts.
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(sourceRoot), 4, HangBoundMs);
    proxy.sort(0, Qt::SortOrder(order));
    const QModelIndex proxyRoot = proxy.mapFromSource(sourceRoot);
    QStringList names;
    for (int row = 0; row < proxy.rowCount(proxyRoot); ++row)
        names << proxy.index(row, 0, proxyRoot).data().toString();
    QCOMPARE(names, expected);
}

void tst_ItemViews::parentEntryFirst()
{
    const QString root = m_dir.filePath(QStringLiteral("withparent"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    QFile file(root + QStringLiteral("/a.ccl"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QFileSystemModel files;
    // NoDot hides only ".", so ".." is listed too, giving three rows.
    files.setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDot);
    const QModelIndex sourceRoot = files.setRootPath(root);
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(sourceRoot), 3, HangBoundMs);
    DirsFirstSortFilterProxyModel proxy;
    proxy.setSourceModel(&files);
    // ".." stays first in both orders, then the folder, then the file.
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        proxy.sort(0, order);
        const QModelIndex proxyRoot = proxy.mapFromSource(sourceRoot);
        QCOMPARE(proxy.index(0, 0, proxyRoot).data().toString(), QStringLiteral(".."));
        QCOMPARE(proxy.index(1, 0, proxyRoot).data().toString(), QStringLiteral("sub"));
        QCOMPARE(proxy.index(2, 0, proxyRoot).data().toString(), QStringLiteral("a.ccl"));
    }
}

// Within folders and within files the names compare as texts, letter case aside: "b10" before
// "B9", unlike the file model's own order, which reads the digits as numbers.
void tst_ItemViews::namesComparedAsTexts()
{
    const QString root = m_dir.filePath(QStringLiteral("texts"));
    QVERIFY(makeEntries(root, {"Z", "y", "x10", "X9"}, {"b10.ccl", "B9.ccl", "a.ccl", "A2.ccl"}));
    QFileSystemModel files;
    files.setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    const QModelIndex sourceRoot = files.setRootPath(root);
    DirsFirstSortFilterProxyModel proxy;
    proxy.setSourceModel(&files);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(sourceRoot), 8, HangBoundMs);
    // Letters are compared one by one with case ignored. In "x10" and "X9" the "1" comes before
    // the "9", so "x10" comes first.
    const QStringList ascending {"x10", "X9", "y", "Z", "a.ccl", "A2.ccl", "b10.ccl", "B9.ccl"};
    const QStringList descending {"Z", "y", "X9", "x10", "B9.ccl", "b10.ccl", "A2.ccl", "a.ccl"};
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        proxy.sort(0, order);
        const QModelIndex proxyRoot = proxy.mapFromSource(sourceRoot);
        QStringList names;
        for (int row = 0; row < proxy.rowCount(proxyRoot); ++row)
            names << proxy.index(row, 0, proxyRoot).data().toString();
        QCOMPARE(names, order == Qt::AscendingOrder ? ascending : descending);
    }
}

// A folder of hundreds of logs arrives in batches (a first handful, then the rest); each batch
// is sorted in as it comes, so the tree is in order as soon as it holds every entry, with nothing
// left to a later re-sort.
void tst_ItemViews::largeFolderSortedAsItArrives()
{
    const QString root = m_dir.filePath(QStringLiteral("large"));
    QVERIFY(QDir().mkpath(root));
    QStringList expectedFiles;
    for (int i = 0; i < 600; ++i) {
        // Creation order unlike name order, and letter case mixed.
        const int n = (i * 7919) % 600;
        const QString name = QStringLiteral("%1%2.ccl")
                                 .arg(QLatin1Char(n % 3 == 0       ? 'B'
                                                      : n % 3 == 1 ? 'a'
                                                                   : 'c'))
                                 .arg(n, 3, 10, QLatin1Char('0'));
        QFile file(root + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        expectedFiles << name;
    }
    for (const char *folder : {"m", "D", "z"})
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder)));
    // The files are expected in case-insensitive text order, the same rule the proxy was given.
    std::sort(expectedFiles.begin(), expectedFiles.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const QStringList expected = QStringList {"D", "m", "z"} + expectedFiles;

    SortedFiles sorted(root);
    // The test waits only until the proxy holds every row. The order is then compared at once,
    // with no further wait for a re-sort.
    QTRY_COMPARE_WITH_TIMEOUT(sorted.proxy.rowCount(sorted.proxy.mapFromSource(sorted.sourceRoot)),
                              int(expected.size()), HangBoundMs);
    QCOMPARE(proxyNames(sorted.proxy, sorted.sourceRoot), expected);
}

// What the proxy has read of an entry is read again when the entry changes: a file replaced by
// a folder of the same name moves up among the folders.
void tst_ItemViews::changedEntryIsSortedAgain()
{
    const QString root = m_dir.filePath(QStringLiteral("changing"));
    QVERIFY(makeEntries(root, {"x"}, {"a.ccl", "b.ccl", "c.ccl"}));
    SortedFiles sorted(root);
    const QStringList before {"x", "a.ccl", "b.ccl", "c.ccl"};
    QTRY_COMPARE_WITH_TIMEOUT(proxyNames(sorted.proxy, sorted.sourceRoot), before, HangBoundMs);

    // The file is removed first, since it holds the name the folder will take.
    QVERIFY(QFile::remove(root + QStringLiteral("/b.ccl")));
    QTRY_COMPARE_WITH_TIMEOUT(proxyNames(sorted.proxy, sorted.sourceRoot),
                              (QStringList {"x", "a.ccl", "c.ccl"}), HangBoundMs);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/b.ccl")));
    // "b.ccl" is now a folder, so it joins "x" among the folders and sorts before it.
    QTRY_COMPARE_WITH_TIMEOUT(proxyNames(sorted.proxy, sorted.sourceRoot),
                              (QStringList {"b.ccl", "x", "a.ccl", "c.ccl"}), HangBoundMs);
}

// The file model leaves its rows unsorted, but a change of its filters still reaches the entries
// it has already listed.
void tst_ItemViews::filterChangedAfterListingApplies()
{
    const QString root = m_dir.filePath(QStringLiteral("filtered"));
    QVERIFY(makeEntries(root, {"sub"}, {"b.ccl", "a.txt", "c.ccl"}));
    SortedFiles sorted(root);
    QTRY_COMPARE_WITH_TIMEOUT(proxyNames(sorted.proxy, sorted.sourceRoot),
                              (QStringList {"sub", "a.txt", "b.ccl", "c.ccl"}), HangBoundMs);

    // With disables set to false, the files that fail the name filter are hidden, while the folder
    // "sub" stays.
    sorted.files.setNameFilters({QStringLiteral("*.ccl")});
    sorted.files.setNameFilterDisables(false);
    QTRY_COMPARE_WITH_TIMEOUT(proxyNames(sorted.proxy, sorted.sourceRoot),
                              (QStringList {"sub", "b.ccl", "c.ccl"}), HangBoundMs);
    // Without AllDirs, the folder leaves the listing as well.
    sorted.files.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    QTRY_COMPARE_WITH_TIMEOUT(proxyNames(sorted.proxy, sorted.sourceRoot),
                              (QStringList {"b.ccl", "c.ccl"}), HangBoundMs);
}

// The file model remembers the entries of a folder's rows until they change. Every row of two
// folders answers as QFileSystemModel's own lookup does: inside each report of a change (where
// the proxy and the view read rows) and after it, through removals, additions, a folder in
// place of a file and a change of filters.
void tst_ItemViews::rowsAnswerAsTheFileModel()
{
    const QString root = m_dir.filePath(QStringLiteral("rows"));
    QVERIFY(makeEntries(root, {"sub"}, {}));
    const auto touch = [&](const QString &name) { return makeEntries(root, {}, {name}); };
    // The folder ends up with 30 "f" logs, 5 "t" texts and "sub", which is 36 rows. "sub" itself
    // holds 5 logs.
    for (int i = 0; i < 30; ++i)
        QVERIFY(touch(QStringLiteral("f%1.ccl").arg(i, 2, 10, QLatin1Char('0'))));
    for (int i = 0; i < 5; ++i)
        QVERIFY(touch(QStringLiteral("sub/s%1.ccl").arg(i))
                && touch(QStringLiteral("t%1.txt").arg(i)));

    ProxySortedFileSystemModel files;
    files.setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    // Persistent, so both folder indexes follow their rows through every change below.
    const QPersistentModelIndex folder = files.setRootPath(root);
    const QPersistentModelIndex sub = files.index(root + QStringLiteral("/sub"));
    QStringList differences;
    // Each report is read for the folder that changes only, so that what it remembers from one
    // report is still there at the next.
    bool bothFolders = true;
    const auto check = [&](const QString &when) {
        QList<QModelIndex> parents {QModelIndex(folder)};
        if (bothFolders)
            parents << QModelIndex(sub);
        for (const QModelIndex &parent : std::as_const(parents)) {
            // Rows from -1 to rowCount and columns up to columnCount go one step past each end, so
            // invalid lookups are compared too.
            for (int row = -1; row <= files.rowCount(parent); ++row) {
                for (int column = 0; column <= files.columnCount(parent); ++column) {
                    const QModelIndex mine = files.index(row, column, parent);
                    // The qualified call skips the override and gives QFileSystemModel's own
                    // answer for the same position.
                    const QModelIndex theirs = files.QFileSystemModel::index(row, column, parent);
                    if (mine != theirs)
                        differences << QStringLiteral("%1: row %2, column %3")
                                           .arg(when)
                                           .arg(row)
                                           .arg(column);
                }
            }
        }
    };
    // The readers of each report, after the model's own connections.
    connect(&files, &QAbstractItemModel::rowsAboutToBeInserted, this, [&] { check("inserting"); });
    connect(&files, &QAbstractItemModel::rowsInserted, this, [&] { check("inserted"); });
    connect(&files, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&] { check("removing"); });
    connect(&files, &QAbstractItemModel::rowsRemoved, this, [&] { check("removed"); });
    connect(&files, &QAbstractItemModel::layoutAboutToBeChanged, this, [&] { check("sorting"); });
    connect(&files, &QAbstractItemModel::layoutChanged, this, [&] { check("sorted"); });

    // 36 rows, counted as above.
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(folder), 36, HangBoundMs);
    // "sub" is only listed once it is asked for.
    files.fetchMore(sub);
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(sub), 5, HangBoundMs);
    check(QStringLiteral("listed"));
    // From here on only the top folder is checked inside each report.
    bothFolders = false;

    // Removes f03, f09, f15, f21 and f27, so 36 - 5 = 31 rows remain.
    for (int i = 3; i < 30; i += 6)
        QVERIFY(QFile::remove(root + QStringLiteral("/f%1.ccl").arg(i, 2, 10, QLatin1Char('0'))));
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(folder), 31, HangBoundMs);
    check(QStringLiteral("after removals"));

    // Seven "e" logs are added, giving 31 + 7 = 38 rows.
    for (int i = 0; i < 7; ++i)
        QVERIFY(touch(QStringLiteral("e%1.ccl").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(folder), 38, HangBoundMs);
    check(QStringLiteral("after additions"));

    QVERIFY(QFile::remove(root + QStringLiteral("/f10.ccl")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/f10.ccl")));
    // The row count stays the same, so the test waits for the model to see "f10.ccl" as a folder.
    QTRY_VERIFY_WITH_TIMEOUT(files.isDir(files.index(root + QStringLiteral("/f10.ccl"))),
                             HangBoundMs);
    check(QStringLiteral("after a folder took a file's place"));

    // The filter hides the five "t" texts, so 38 - 5 = 33 rows remain: 25 "f" entries (the folder
    // "f10.ccl" among them), 7 "e" logs and "sub".
    files.setNameFilters({QStringLiteral("*.ccl")});
    files.setNameFilterDisables(false);
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(folder), 33, HangBoundMs);
    check(QStringLiteral("after a filter change"));
    // The last check covers "sub" again, along with the top folder.
    bothFolders = true;
    check(QStringLiteral("at the end"));

    // A folder of files alone, whose rows are read just before a filter change hides some and
    // sorts the rest, and again once it is done.
    const QString flat = root + QStringLiteral("/sub");
    // "sub" holds only the five "s" logs, all of them files.
    const QPersistentModelIndex flatIndex = files.setRootPath(flat);
    QStringList flatDifferences;
    const auto checkFlat = [&](const QString &when) {
        for (int row = 0; row < files.rowCount(flatIndex); ++row) {
            if (files.index(row, 0, flatIndex) != files.QFileSystemModel::index(row, 0, flatIndex))
                flatDifferences << QStringLiteral("%1: row %2").arg(when).arg(row);
        }
    };
    // Five texts are added and the name filters are cleared so they show, giving 10 rows.
    for (int i = 0; i < 5; ++i)
        QVERIFY(touch(QStringLiteral("sub/u%1.txt").arg(i)));
    files.setNameFilters({});
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(flatIndex), 10, HangBoundMs);
    checkFlat(QStringLiteral("listed"));
    // The earlier readers are dropped, so only the flat folder is read, once the layout has
    // changed.
    disconnect(&files, nullptr, this, nullptr);
    connect(&files, &QAbstractItemModel::layoutChanged, this, [&] { checkFlat("sorted"); });
    // "u*" hides the five "s" logs and leaves the five "u" texts.
    files.setNameFilters({QStringLiteral("u*")});
    QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(flatIndex), 5, HangBoundMs);
    checkFlat(QStringLiteral("after the filter change"));
    QVERIFY2(flatDifferences.isEmpty(),
             qPrintable(flatDifferences.mid(0, 5).join(QLatin1Char('\n'))));

    // At most the first five differences are printed.
    QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 5).join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_ItemViews)
#include "tst_itemviews.moc"
