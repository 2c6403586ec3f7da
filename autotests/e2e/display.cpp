// The X server, weston's scene graph, the screen as mutter and KWin show
// it, and the processes that read them.
#include "display.h"

#include "form_design.h"
#include "pixels.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <fstream>
#include <vector>

namespace e2e {

// Any non-empty value of the variable counts as running the Windows build.
bool underWine() { return !qEnvironmentVariableIsEmpty("SKEETRA_WINE_EXE"); }

QString platform()
{
    // A non-empty SKEETRA_E2E_PLATFORM wins; otherwise the platform is "wine" or "linux",
    // depending on underWine().
    const QString named = qEnvironmentVariable("SKEETRA_E2E_PLATFORM");
    if (!named.isEmpty())
        return named;
    return underWine() ? QStringLiteral("wine") : QStringLiteral("linux");
}

bool onWayland() { return platform() == QLatin1String("wayland"); }
// Every named platform other than the two bare X server ones counts, the -xwayland ones included.
bool onCompositor() { return platform() != QLatin1String("linux") && platform() != QLatin1String("wine"); }
bool onXWayland() { return platform().endsWith(QLatin1String("-xwayland")); }
bool bySight() { return platform() == QLatin1String("mutter") || platform() == QLatin1String("kwin"); }
// The prefix test leaves out both "kwin" and "kwin-xwayland".
bool pointerInScreenshots() { return onCompositor() && !platform().startsWith(QLatin1String("kwin")); }
// When the variable is set, its integer value is used as given; only an unset variable means 1.
int outputScale() { return qEnvironmentVariableIsSet("SKEETRA_OUTPUT_SCALE") ? qEnvironmentVariableIntValue("SKEETRA_OUTPUT_SCALE") : 1; }

QString requiredEnv(const char* name)
{
    // This never returns an empty value: an unset or empty variable ends the whole driver through
    // qFatal.
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set; run this through CTest", name);
    return value;
}

namespace {

// Runs a program to its end, in the given environment, its output read.
Run runIn(const QProcessEnvironment& env, const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // The child's error output goes straight to the driver's own, so the Run's output holds
    // standard output alone.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    // On a timeout the child is killed and reaped before the QProcess goes out of scope, and the
    // result is -1 with no output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}};
    }
    // A crash also gives -1, so callers that test exitCode == 0 treat a crash, a timeout and a
    // failure alike.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

Run run(const QString& program, const QStringList& args, int timeoutMs)
{
    return runIn(QProcessEnvironment::systemEnvironment(), program, args, timeoutMs);
}

Run runOnGameDisplay(const QString& program, const QStringList& args)
{
    // Only the XWayland platforms change the environment; the others run as run() does, with the
    // same kWaitMs limit.
    if (!onXWayland())
        return run(program, args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), requiredEnv("SKEETRA_GAME_DISPLAY"));
    // With no game Xauthority given, the driver's own XAUTHORITY is removed rather than handed to
    // the game's display.
    if (qEnvironmentVariableIsEmpty("SKEETRA_GAME_XAUTHORITY"))
        env.remove(QStringLiteral("XAUTHORITY"));
    else
        env.insert(QStringLiteral("XAUTHORITY"), qEnvironmentVariable("SKEETRA_GAME_XAUTHORITY"));
    return runIn(env, program, args, kWaitMs);
}

QString westonPointer()
{
    // The scene graph is read only on the two platforms where weston runs; elsewhere the empty
    // string tells callers to add nothing.
    if (platform() != QLatin1String("wayland") && platform() != QLatin1String("weston-xwayland"))
        return {};
    const QStringList lines = run(QStringLiteral("weston-debug"), {"scene-graph"}).output.split('\n');
    // The line after the pointer-cursor view is reported, so a match on the very last line is not
    // reached and ends in "shows no pointer".
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].contains(QLatin1String("role wl_pointer-cursor")))
            return QStringLiteral("weston's pointer image: %1").arg(lines[i + 1].trimmed());
    return QStringLiteral("weston shows no pointer");
}

// The compositor's windows, read from its scene graph (weston --debug).
QList<WaylandWindow> waylandWindows()
{
    QList<WaylandWindow> windows;
    const Run r = run(QStringLiteral("weston-debug"), {"scene-graph"});
    static const QRegularExpression view(
        QStringLiteral("role xdg_toplevel, PID (\\d+), surface ID (\\d+), top-level window '(.*)' of"));
    static const QRegularExpression corners(QStringLiteral("\\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)"));
    // weston's coordinates are scaled to device pixels, and the end corner is exclusive. For
    // example, (10, 20) -> (110, 70) at k = 2 becomes the 200 x 100 rectangle from (20, 40) to
    // (219, 139).
    const int k = outputScale();
    auto rect = [&](const QString& line) {
        const QRegularExpressionMatch m = corners.match(line);
        return m.hasMatch() ? QRect(QPoint(m.captured(1).toInt() * k, m.captured(2).toInt() * k),
                                    QPoint(m.captured(3).toInt() * k - 1, m.captured(4).toInt() * k - 1))
                            : QRect();
    };
    WaylandWindow* current = nullptr; // the window whose view's lines follow
    for (const QString& line : r.output.split('\n')) {
        if (const QRegularExpressionMatch m = view.match(line); m.hasMatch()) {
            // The id joins the PID and the surface ID as "PID:ID"; frame and opaque stay empty
            // until their lines follow.
            windows.append({m.captured(1) + ':' + m.captured(2), m.captured(3), {}, {}});
            current = &windows.back();
        } else if (line.trimmed().startsWith(QLatin1String("View "))) {
            // Any other view ends the current window, so its position and opaque lines are not
            // taken for the last top-level window.
            current = nullptr;
        } else if (current && line.trimmed().startsWith(QLatin1String("position:"))) {
            current->frame = rect(line);
        } else if (current && line.trimmed().startsWith(QLatin1String("[opaque:"))) {
            current->opaque = rect(line);
        }
    }
    return windows;
}

std::optional<WaylandWindow> waylandWindow(const QString& id)
{
    // Each call runs weston-debug again; the first window with that id is returned.
    for (const WaylandWindow& w : waylandWindows())
        if (w.id == id)
            return w;
    return {};
}

QStringList visibleWindows(const QString& nameRegex)
{
    if (onWayland()) {
        QStringList ids;
        const QRegularExpression name(nameRegex);
        for (const WaylandWindow& w : waylandWindows())
            if (name.match(w.title).hasMatch())
                ids << w.id;
        return ids;
    }
    if (bySight()) {
        // A pattern that matches the design's app title is taken as asking for the boxes, one
        // "box" per patch found; any other pattern asks for the main window.
        if (QRegularExpression(nameRegex).match(FormDesign::table().appTitle()).hasMatch())
            return QStringList(boxesOnScreen().size(), QStringLiteral("box"));
        return facadeOnScreen() ? QStringList{QStringLiteral("game")} : QStringList{};
    }
    const Run r = runOnGameDisplay(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", nameRegex});
    // Any non-zero exit gives an empty list rather than whatever xdotool printed.
    return r.exitCode == 0 ? r.output.split('\n', Qt::SkipEmptyParts) : QStringList{};
}

std::optional<QString> windowTitle(const QString& id)
{
    if (onWayland()) {
        const std::optional<WaylandWindow> w = waylandWindow(id);
        // On Wayland an unknown id gives an empty title rather than nothing.
        return w ? w->title : QString();
    }
    if (bySight())
        return {};
    return runOnGameDisplay(QStringLiteral("xdotool"), {"getwindowname", id}).output.trimmed();
}

std::optional<QRect> facadeOnScreen()
{
    static const QImage facade = picture("facade.gif").convertToFormat(QImage::Format_RGB32);
    constexpr int kWidth = 434, kHeight = 475; // the client area, design pixels
    constexpr int kFirstRow = 180, kRows = 20;  // a band of the window picture
    // Its columns that a control may cover: the figure standing in the
    // middle opening (Image5) reaches into the band, and a window in play
    // must still be found.
    static const std::vector<bool> covered = [] {
        // The columns are worked out once. Timers are skipped, and so is any control whose
        // rectangle misses rows 180 to 199. Columns are clipped to 0..433, so a control spanning
        // -5..10 marks columns 0 to 10.
        std::vector<bool> columns(kWidth, false);
        for (const DesignedControl& c : FormDesign::table().controls()) {
            if (c.kind == QLatin1String("timer") || c.rect.top() >= kFirstRow + kRows || c.rect.bottom() < kFirstRow)
                continue;
            for (int x = std::max(0, c.rect.left()); x <= std::min(kWidth - 1, c.rect.right()); ++x)
                columns[x] = true;
        }
        return columns;
    }();
    const QImage shot = screen(screenGeometry());
    // Scale 1 is tried before 2. Each top-left corner where the whole scaled client area fits is
    // tested, row by row. The first match is returned.
    for (int s = 1; s <= 2; ++s) {
        for (int y = 0; y + kHeight * s <= shot.height(); ++y) {
            const int row = y + kFirstRow * s;
            const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(row));
            const auto* want = reinterpret_cast<const QRgb*>(facade.constScanLine(kFirstRow));
            for (int x = 0; x + kWidth * s <= shot.width(); ++x) {
                int i = 0;
                // Every s-th device pixel of the band's first row is compared with one design
                // pixel; a single mismatch in an uncovered column moves on to the next x.
                while (i < kWidth && (covered[i] || line[x + i * s] == want[i]))
                    ++i;
                if (i < kWidth)
                    continue;
                bool whole = true;
                // Only a candidate whose first row matched has the other 19 rows of the band
                // checked.
                for (int r = 1; r < kRows && whole; ++r) {
                    const auto* shown = reinterpret_cast<const QRgb*>(shot.constScanLine(y + (kFirstRow + r) * s));
                    const auto* drawn = reinterpret_cast<const QRgb*>(facade.constScanLine(kFirstRow + r));
                    for (int j = 0; j < kWidth && whole; ++j)
                        whole = covered[j] || shown[x + j * s] == drawn[j];
                }
                if (whole)
                    return QRect(x, y, kWidth * s, kHeight * s);
            }
        }
    }
    return {};
}

QList<QRect> boxesOnScreen()
{
    // Qt's dialog ground, which neither the window picture nor a desktop's
    // background shows: a box is a patch of it, mostly filled. Qt draws
    // the game's frame in it too (a title bar of 29 design pixels, borders
    // of 3), which a box placed right beside it would touch: it is left out.
    constexpr QRgb kGround = qRgb(239, 239, 239);
    const int k = outputScale();
    const std::optional<QRect> game = facadeOnScreen();
    // The frame is the client area grown by Qt's borders and title bar. At k = 2 it reaches 6
    // pixels left, right and below, and 58 above. Its pixels outside the client area never count
    // as ground.
    const QRect frame = game ? game->adjusted(-3 * k, -29 * k, 3 * k, 3 * k) : QRect();
    const QImage shot = screen(screenGeometry());
    const int w = shot.width(), h = shot.height();
    auto ground = [&](int x, int y) {
        if (game && frame.contains(x, y) && !game->contains(x, y))
            return false;
        // Alpha is forced opaque before the comparison, so only the colour decides.
        return (reinterpret_cast<const QRgb*>(shot.constScanLine(y))[x] | 0xff000000) == kGround;
    };
    // Each pixel is marked once and filled at most once. An explicit stack keeps a screen-sized
    // patch from exhausting the call stack.
    std::vector<bool> seen(size_t(w) * h);
    std::vector<QPoint> stack;
    QList<QRect> boxes;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[size_t(y0) * w + x0] || !ground(x0, y0))
                continue;
            QRect box(x0, y0, 1, 1);
            qint64 area = 0;
            stack.assign(1, QPoint(x0, y0));
            seen[size_t(y0) * w + x0] = true;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++area;
                box = box.united(QRect(p, QSize(1, 1)));
                for (const QPoint& n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h || seen[size_t(n.y()) * w + n.x()] ||
                        !ground(n.x(), n.y()))
                        continue;
                    seen[size_t(n.y()) * w + n.x()] = true;
                    stack.push_back(n);
                }
            }
            // A patch is kept only if it is at least 150 x 50 design pixels and fills at least
            // half its bounding box. For example, at k = 1 a 200 x 60 box with area 6000 passes,
            // against 12000.
            if (box.width() >= 150 * k && box.height() >= 50 * k && area * 2 >= qint64(box.width()) * box.height())
                boxes << box;
        }
    }
    return boxes;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The condition is checked before the clock, so even a limit of 0, as placeNow() uses,
        // gets one check.
        if (condition())
            return true;
        if (clock.elapsed() > timeoutMs)
            return false;
        // qWait processes events while it waits, which lets QProcess notice that a child has
        // finished.
        QTest::qWait(2);
    }
}

QImage screen(const QRect& r)
{
    // Window 0 grabs the desktop. The RGB32 conversion is what makes the callers' QRgb scan-line
    // casts hold.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QRect screenGeometry() { return QGuiApplication::primaryScreen()->geometry(); }

QPoint parkingPlace()
{
    const bool weston = platform() == QLatin1String("wayland") || platform() == QLatin1String("weston-xwayland");
    // For example, at scale 2 on weston with a bottom row of 1079, the pointer parks at (0, 1063).
    return {0, screenGeometry().bottom() - (weston ? 8 * outputScale() : 0)};
}

std::optional<char> stateIn(const std::string& statFile)
{
    std::ifstream stat(statFile);
    std::string line;
    // A missing or empty stat file, as after the process has gone, gives nothing.
    if (!std::getline(stat, line))
        return std::nullopt;
    // The last ") " ends the name, which may itself hold parentheses and spaces; a line without a
    // state letter after it gives '?'.
    const auto close = line.rfind(") ");
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

CpuTimes cpuTimes()
{
    // "cpu  user nice system idle iowait irq softirq steal ...", summed
    // over the CPUs; guest time is already counted in user.
    std::ifstream stat("/proc/stat");
    std::string name;
    stat >> name;
    CpuTimes times;
    // The eight fields are user, nice, system, idle, iowait, irq, softirq and steal; idle and
    // iowait make up the idle part. An unreadable file leaves both sums at 0.
    for (int field = 0; field < 8; ++field) {
        long long ticks = 0;
        stat >> ticks;
        times.total += ticks;
        if (field == 3 || field == 4)
            times.idle += ticks;
    }
    return times;
}

int idlePercent(const CpuTimes& from, const CpuTimes& to)
{
    const long long total = to.total - from.total;
    // For example, 400 ticks in all of which 300 were idle gives 75. No elapsed ticks reads as
    // fully idle, 100.
    return total > 0 ? static_cast<int>(100 * (to.idle - from.idle) / total) : 100;
}

} // namespace e2e
