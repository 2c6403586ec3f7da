// The drivers' pixel readers on screens the games once drew, where a reading
// went wrong.
#include "pixels.h"

#include <QTest>

class PixelReaders : public QObject
{
    Q_OBJECT
private slots:
    void finalTimeReadAsWineDrewIt();
};

// The win box's final time, 14, as the Windows build drew it under Wine
// (GDI's unsmoothed text) over the box's green: laid whole against Qt's
// drawing, 13 came nearer, and a win at 14 ticks failed.
void PixelReaders::finalTimeReadAsWineDrewIt()
{
    const QImage shown(QStringLiteral(SKEETRA_FIXTURES "/wine-final-time-14.png"));
    QVERIFY(!shown.isNull());
    QList<int> candidates{0, 100};
    for (int n = 11; n <= 17; ++n)
        candidates << n;
    QCOMPARE(e2e::nearestNumber(shown, qRgb(0, 0x80, 0), 16, candidates), std::optional<int>(14));
}

QTEST_MAIN(PixelReaders)
#include "tst_e2e_pixels.moc"
