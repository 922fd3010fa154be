// A presentation state holding one polyline of many points (a spiral traced in small steps over
// a 512 x 512 image): read from its file, painted into a 512 x 512 view, hit-tested at 100
// points, painted again unchanged and once more panned by a pixel. The anchor does the least
// any such view must: it reads the points with DCMTK, paints their segments antialiased with
// the same two pens in one call per pen, and tests each point's distance to every segment. Each
// side runs in fresh processes, the two taken in turn, for 1,000, 10,000 and 100,000 points; the
// report gives the medians and the ratio of our side to the anchor.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "Alternating.h"
#include "CtSlice.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/pstate/DIVPresentationStateReader.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/stack/DIVHeaderInfo.h"
#include "view/stack/DIVStackItem.h"

namespace {

using bench::Median;
using bench::MsSince;
using Clock = std::chrono::steady_clock;

// Processes per side for each point count, handed to RunAlternating; the medians in the report are
// taken over these runs.
constexpr int kRounds = 5;
// Both the image's rows and columns and the canvas size; HitPoint scales by it too, so the hit
// points span the whole view.
constexpr int kSize = 512;
constexpr int kHitTests = 100;

// The 512 x 512 image the state refers to; empty text on success.
std::string WriteImage(const std::string& path, std::string& uid) {
    // dcmGenerateUniqueIdentifier writes the new UID into buffer and returns it; uid keeps a copy
    // so WriteState can point the state at this image.
    char buffer[100];
    uid = dcmGenerateUniqueIdentifier(buffer, SITE_INSTANCE_UID_ROOT);
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    data.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    data.putAndInsertString(DCM_SOPInstanceUID, uid.c_str());
    // The series UID here must match the one written into the state's Referenced Series item, so
    // the state refers to this image's series.
    data.putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.9.1");
    data.putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.9.2");
    data.putAndInsertString(DCM_Modality, "OT");
    data.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data.putAndInsertUint16(DCM_Rows, kSize);
    data.putAndInsertUint16(DCM_Columns, kSize);
    data.putAndInsertUint16(DCM_BitsAllocated, 8);
    data.putAndInsertUint16(DCM_BitsStored, 8);
    data.putAndInsertUint16(DCM_HighBit, 7);
    data.putAndInsertUint16(DCM_PixelRepresentation, 0);
    // One byte per pixel, since Bits Allocated is 8: 512 x 512 = 262,144 bytes, all of value 40.
    const std::vector<Uint8> pixels(std::size_t{kSize} * kSize, 40);
    data.putAndInsertUint8Array(DCM_PixelData, pixels.data(), pixels.size());
    // An empty string means success; main tests error.empty() before writing any state.
    return file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good() ? std::string()
                                                                        : "cannot write " + path;
}

// A state of that image with one POLYLINE: a spiral of count points out from the centre, a
// fiftieth of a radian apart.
std::string WriteState(const std::string& path, const std::string& uid, int count) {
    std::vector<Float32> coords;
    // Point k sits at angle 0.02 k and radius 20 + 230 k / count. Point 0 is (276, 256), and the
    // radius stays below 250, so every coordinate lies between 6 and 506, inside the 512-pixel
    // image. With 100,000 points the angle reaches 2,000 radians, about 318 turns.
    for (int k = 0; k < count; ++k) {
        const double turn = 0.02 * k;
        const double radius = 20.0 + 230.0 * k / count;
        coords.push_back(static_cast<Float32>(256.0 + radius * std::cos(turn)));
        coords.push_back(static_cast<Float32>(256.0 + radius * std::sin(turn)));
    }
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    data.putAndInsertString(DCM_SOPClassUID, UID_GrayscaleSoftcopyPresentationStateStorage);
    data.putAndInsertString(DCM_Modality, "PR");
    DcmItem* series = nullptr;
    DcmItem* image = nullptr;
    DcmItem* annotation = nullptr;
    DcmItem* object = nullptr;
    // The conditions short-circuit, so series and annotation are known non-null before their own
    // nested items are made from them.
    if (data.findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, series).bad() ||
        series->findOrCreateSequenceItem(DCM_ReferencedImageSequence, image).bad() ||
        data.findOrCreateSequenceItem(DCM_GraphicAnnotationSequence, annotation).bad() ||
        annotation->findOrCreateSequenceItem(DCM_GraphicObjectSequence, object).bad()) {
        return "cannot build the state";
    }
    series->putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.9.2");
    image->putAndInsertString(DCM_ReferencedSOPClassUID, UID_SecondaryCaptureImageStorage);
    image->putAndInsertString(DCM_ReferencedSOPInstanceUID, uid.c_str());
    annotation->putAndInsertString(DCM_GraphicLayer, "LAYER");
    object->putAndInsertString(DCM_GraphicAnnotationUnits, "PIXEL");
    object->putAndInsertString(DCM_GraphicType, "POLYLINE");
    // x and y are interleaved, so the array holds 2 × count floats.
    object->putAndInsertFloat32Array(DCM_GraphicData, coords.data(), coords.size());
    object->putAndInsertString(DCM_GraphicFilled, "N");
    // Implicit VR: the Graphic Data of many points is longer than explicit VR's FL can say.
    return file.saveFile(path.c_str(), EXS_LittleEndianImplicit).good() ? std::string()
                                                                        : "cannot write " + path;
}

// Milliseconds for each phase, plus how many of the kHitTests points hit. RunSide prints them in
// this order, with their sum first.
struct Figures {
    double load = 0.0;
    double paint = 0.0;
    double hits = 0.0;
    double repaint = 0.0;
    double pan = 0.0;
    int hitCount = 0;
};

// Centres of 100 equal steps along the main diagonal: k = 0 gives (2.56, 2.56), k = 99 gives
// (509.44, 509.44).
QPointF HitPoint(int k) {
    const double t = (k + 0.5) / kHitTests;
    return {t * kSize, t * kSize};
}

// The anchor: DCMTK's read of the points, one polyline per pen, every distance taken.
std::optional<Figures> RunAnchor(const std::string& state) {
    Figures f;
    // The anchor's load time covers the file read and building the points and segments.
    auto start = Clock::now();
    DcmFileFormat file;
    const Float32* values = nullptr;
    unsigned long count = 0;
    DcmItem* object = nullptr;
    // object first receives the annotation item, then is overwritten by its graphic object item.
    // Each lookup takes the first item of its sequence.
    if (file.loadFile(state.c_str()).bad() ||
        file.getDataset()->findAndGetSequenceItem(DCM_GraphicAnnotationSequence, object).bad() ||
        object->findAndGetSequenceItem(DCM_GraphicObjectSequence, object).bad() ||
        object->findAndGetFloat32Array(DCM_GraphicData, values, &count).bad()) {
        return std::nullopt;
    }
    std::vector<QPointF> points;
    // count is the number of floats; an odd trailing value is dropped.
    for (unsigned long i = 0; i + 1 < count; i += 2) {
        points.emplace_back(values[i], values[i + 1]);
    }
    std::vector<QLineF> lines;
    // n points give n − 1 segments, and none when there are fewer than two points.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        lines.emplace_back(points[i], points[i + 1]);
    }
    f.load = MsSince(start);
    QImage canvas(kSize, kSize, QImage::Format_RGB32);
    // The painter is destroyed when the lambda returns, so each timed paint includes ending the
    // painter. shift moves everything right by that many pixels.
    const auto paint = [&](double shift) {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(shift, 0.0);
        for (const QPen& pen :
             {DIVMakePen(QColor(30, 30, 30, 220), 1.8), DIVMakePen(QColor(60, 240, 60), 1.0)}) {
            painter.setPen(pen);
            painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        }
    };
    start = Clock::now();
    paint(0.0);
    f.paint = MsSince(start);
    start = Clock::now();
    // Each point is projected onto each segment with t clamped to [0, 1]; a zero-length segment
    // uses its start. For example, segment (0,0)–(10,0) and p = (5,4) give t = 0.5, foot (5,0) and
    // distance 4 ≤ 9, a hit. The break counts each point at most once, so hitCount ≤ 100.
    for (int k = 0; k < kHitTests; ++k) {
        const QPointF p = HitPoint(k);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const QPointF a = points[i];
            const QPointF d = points[i + 1] - a;
            const double length = QPointF::dotProduct(d, d);
            const double t =
                length > 0.0 ? std::clamp(QPointF::dotProduct(p - a, d) / length, 0.0, 1.0) : 0.0;
            const QPointF foot = a + d * t;
            if (std::hypot(p.x() - foot.x(), p.y() - foot.y()) <= 9.0) {
                ++f.hitCount;
                break;
            }
        }
    }
    f.hits = MsSince(start);
    start = Clock::now();
    // The same picture again, as in a view repainting an unchanged state.
    paint(0.0);
    f.repaint = MsSince(start);
    start = Clock::now();
    // A one-pixel pan: the same segments drawn translated by 1 in x.
    paint(1.0);
    f.pan = MsSince(start);
    return f;
}

// Our side: the reader builds the shape; the view paints it and tests the pointer on it.
std::optional<Figures> RunOurs(const std::string& image, const std::string& state) {
    Figures f;
    // The header is read from the image outside the timed span, so load measures only reading the
    // state into shapes.
    std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(IImageData(image.c_str(), "", ""));
    {
        DcmFileFormat file;
        if (file.loadFile(image.c_str()).bad()) {
            return std::nullopt;
        }
        DIVExtractHeaderInfo(*file.getDataset(), item->m_dhi);
    }
    auto start = Clock::now();
    DIVAnnShapeList shapes;
    DIVReadAnnotationFile(state.c_str(), *item, shapes);
    f.load = MsSince(start);
    // The state holds one graphic object, so anything but exactly one shape counts as a failed
    // read.
    if (shapes.size() != 1) {
        return std::nullopt;
    }
    CAnnShape& shape = *shapes[0];
    QImage canvas(kSize, kSize, QImage::Format_RGB32);
    // left goes to SetZoom with zoom 1.0: 0 for the paint and repaint, 1 for the pan.
    const auto paint = [&](int left) {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        shape.SetZoom(1.0, left, 0);
        shape.Draw(&painter);
    };
    start = Clock::now();
    paint(0);
    f.paint = MsSince(start);
    start = Clock::now();
    for (int k = 0; k < kHitTests; ++k) {
        const QPointF p = HitPoint(k);
        // HitTestPart writes a part index here; the benchmark counts only whether it hit.
        int index = 0;
        f.hitCount +=
            shape.HitTestPart(static_cast<float>(p.x()), static_cast<float>(p.y()), &index) ? 1 : 0;
    }
    f.hits = MsSince(start);
    start = Clock::now();
    paint(0);
    f.repaint = MsSince(start);
    start = Clock::now();
    paint(1);
    f.pan = MsSince(start);
    return f;
}

int RunSide(int argc, char** argv, const std::string& side) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application object lives for the whole side; it is made before DIVInitialize and
    // destroyed after DIVTerminate.
    QApplication application(argc, argv);
    DIVInitialize();
    const std::string image = bench::Option(argc, argv, "image");
    const std::string state = bench::Option(argc, argv, "state");
    // Any side other than "anchor" runs our code.
    const std::optional<Figures> f = side == "anchor" ? RunAnchor(state) : RunOurs(image, state);
    DIVTerminate();
    if (!f) {
        std::fprintf(stderr, "the %s side could not read the state\n", side.c_str());
        return 1;
    }
    // main's sscanf reads the first six fields in this order; hit= is printed but not parsed.
    std::printf("ms=%.6f load=%.6f paint=%.6f hits=%.6f repaint=%.6f pan=%.6f hit=%d\n",
                f->load + f->paint + f->hits + f->repaint + f->pan, f->load, f->paint, f->hits,
                f->repaint, f->pan, f->hitCount);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // With --side, this process measures one side; without it, it is the parent that writes the
    // files and launches the sides.
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(argc, argv, side);
    }
    const std::string folder = bench::MakeTempFolder("zr-polyline-bench");
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string image = folder + "/image.dcm";
    std::string uid;
    // A failed image write leaves error set, so the first loop pass skips WriteState and reports
    // it.
    std::string error = WriteImage(image, uid);
    std::printf("one polyline state over a 512 x 512 view: read, paint, %d hit tests, repaint, "
                "pan; %d processes per side, medians (ms):\n",
                kHitTests, kRounds);
    std::printf("  %8s %6s %9s %9s %9s %9s %9s %9s %7s\n", "points", "side", "total", "load",
                "paint", "hits", "repaint", "pan", "ratio");
    for (const int count : {1000, 10000, 100000}) {
        const std::string state = folder + "/state" + std::to_string(count) + ".pr";
        if (error.empty()) {
            error = WriteState(state, uid, count);
        }
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // For each side, one vector of six numbers per run, kept only when its line parses
        // completely.
        std::map<std::string, std::vector<std::vector<double>>> figures;
        const auto samples = bench::RunAlternating(
            {"anchor", "ours"}, kRounds, [&](const std::string& s) -> std::optional<std::string> {
                const std::optional<std::string> output =
                    bench::RunSelf({"--side=" + s, "--image=" + image, "--state=" + state}, false);
                std::vector<double> v(6, 0.0);
                if (output && std::sscanf(output->c_str(),
                                          "ms=%lf load=%lf paint=%lf hits=%lf repaint=%lf pan=%lf",
                                          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
                    figures[s].push_back(v);
                }
                return output;
            });
        if (!samples) {
            return 1;
        }
        // The denominator of each row's ratio is the median of what RunAlternating gathered for
        // the anchor.
        const double anchor = Median(samples->at("anchor"));
        for (const std::string s : {"anchor", "ours"}) {
            std::vector<double> medians;
            // Columns 0 to 5 are total, load, paint, hits, repaint and pan, as parsed above.
            for (std::size_t column = 0; column < 6; ++column) {
                std::vector<double> values;
                for (const std::vector<double>& run : figures[s]) {
                    values.push_back(run[column]);
                }
                medians.push_back(Median(values));
            }
            std::printf("  %8d %6s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %7.2f\n", count, s.c_str(),
                        medians[0], medians[1], medians[2], medians[3], medians[4], medians[5],
                        anchor > 0.0 ? medians[0] / anchor : 0.0);
        }
    }
    // The error_code overload does not throw; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
