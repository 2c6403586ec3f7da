// The drivers' pixel readers on screens the games once drew, where a reading
// went wrong.
#include "pixels.h"

#include <QTest>

class PixelReaders : public QObject
{
    Q_OBJECT
private slots:
    void finalTimeReadAsWineDrewIt_data();
    void finalTimeReadAsWineDrewIt();
};

// The win box's final time as the Windows build drew it under Wine (GDI's
// unsmoothed text) over the box's green, saved from runs where a win took 14
// and 15 ticks: read against Qt's smoothed drawing, laid whole, both were
// taken for 13.
void PixelReaders::finalTimeReadAsWineDrewIt_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("shown");
    QTest::newRow("14") << QStringLiteral("wine-final-time-14.png") << 14;
    QTest::newRow("15") << QStringLiteral("wine-final-time-15.png") << 15;
}

void PixelReaders::finalTimeReadAsWineDrewIt()
{
    QFETCH(QString, file);
    QFETCH(int, shown);
    const QImage region(QStringLiteral(SKEETRA_FIXTURES "/") + file);
    QVERIFY(!region.isNull());
    // The candidates hundredHitsWinAndStopTheReferee offers: the clock's
    // count and its neighbours, and the two counts the kills start and end at.
    QList<int> candidates{0, 100};
    for (int n = shown - 3; n <= shown + 3; ++n)
        candidates << n;
    QCOMPARE(e2e::nearestNumber(region, qRgb(0, 0x80, 0), 16, candidates), std::optional<int>(shown));
}

QTEST_MAIN(PixelReaders)
#include "tst_e2e_pixels.moc"
