// tests/peripherals/diagnostics_test.cpp: mirrors peripherals/Diagnostics.cpp: the geometry and
// the PMB configuration, the voltage texts, the supply and pixel passes driven by the diagnostics
// node models over the simulated CAN bus (reference pass, then comparing, failures latching), the
// limits at their bounds, the end of a reading group, the status layout as the report names it,
// the report's failure runs, the no-connection mark, bad and lost frames, the light the pixel
// test saved, and the schedule's diagnostics poll against the node.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ScheduleManager.h"
#include "core/monlib.h"
#include "peripherals/Diagnostics.h"
#include "peripherals/Peripheral.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_diagnostics_node.h"
#include "tests/core/fake_schedule_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The two face nodes have neighbouring identifiers, so kFace1Id plus the zero-based face number
// addresses the right one; Poll below depends on that.
constexpr uint32_t kFace1Id = kCanIdDiagnostics, kFace2Id = kCanIdDiagnostics + 1;
constexpr uint8_t kSupplies = CDiagnostics::kTypeSupplies, kPixels = CDiagnostics::kTypePixels;

CConfig Sign(uint32_t nRows, uint32_t nColumns, uint32_t nModuleRows, uint32_t nModuleColumns)
{
    CConfig sign;
    sign.m_nRows = nRows;
    sign.m_nColumns = nColumns;
    sign.m_nModuleRows = nModuleRows;
    sign.m_nModuleColumns = nModuleColumns;
    return sign;
}

// Voltage limits are in tenths of a volt: the defaults allow 4.0 V to 6.5 V, with both bounds
// included.
Diagnostics Tolerances(uint8_t nPixelPercent, uint8_t nHigh = 65, uint8_t nLow = 40)
{
    Diagnostics tolerances;
    tolerances.m_nPixelTolerance = nPixelPercent;
    tolerances.m_nVoltsHigh = nHigh;
    tolerances.m_nVoltsLow = nLow;
    return tolerances;
}

// The first nCount statuses of a face as digits ("0102").
std::string Statuses(const CDiagnostics& node, uint8_t nType, uint8_t nFace, uint32_t nCount)
{
    // One digit per item: 0 is within the limits, 1 is too high and 2 is too low.
    std::string s;
    for (uint32_t i = 0; i < nCount; ++i)
        s += char('0' + node.GetStatus(nType, nFace, i));
    return s;
}

// Every failure of a face as the report lists it, texts joined by ' '.
std::string Errors(CDiagnostics& node, uint8_t nType, uint8_t nFace)
{
    std::string s;
    // GetNextError searches from an index and gives back where the next run starts and how wide it
    // is. The following search starts at index plus width, so a run is listed once.
    int nWidth = 0;
    for (uint32_t i = node.GetNextError(0, nType, nFace, &nWidth); i != CDiagnostics::kNoError;
         i = node.GetNextError(i + uint32_t(nWidth), nType, nFace, &nWidth)) {
        // With a width of 0 the next search would start at the same index and find the same
        // failure for ever, so the loop is left with a test failure.
        if (nWidth <= 0) {
            ADD_FAILURE() << "a failure of width " << nWidth << " at " << i;
            break;
        }
        s += (s.empty() ? "" : " ") + std::string(node.FormatError(i, nType, nFace, uint32_t(nWidth)));
    }
    return s;
}

// Lines of "PX" texts: nHeight runs of nWidth pixels from (nX, nY) down, on face nFace (1-based).
std::string PixelRuns(uint32_t nX, uint32_t nY, uint32_t nWidth, uint32_t nHeight, int nFace = 1)
{
    // Mirrors the report's order for a block of pixels, one text per sign row from top to bottom,
    // because a run does not go on into the next row.
    std::string s;
    for (uint32_t y = nY; y < nY + nHeight; ++y)
        s += (s.empty() ? "" : " ") + std::string("PX x=\"") + std::to_string(nX) + "\" y=\"" + std::to_string(y) +
             "\" w=\"" + std::to_string(nWidth) + "\" face=\"" + std::to_string(nFace) + "\"";
    return s;
}

// The diagnostics nodes of both faces on the bus, the controller's CAN open, flash mounted (the
// node logs a refused configuration).
class DiagnosticsTest : public CStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it provides the flash that the node's log entries
        // go to.
        CStoreTest::SetUp();
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, 125000, 64, m_aWorkArea));
        ASSERT_EQ(1, CanBusAttach(&m_Face1));
        ASSERT_EQ(1, CanBusAttach(&m_Face2));
    }
    void TearDown() override
    {
        // The bus was given the addresses of two members of this fixture, so they have to be taken
        // off before the fixture is destroyed.
        CanBusDetach(&m_Face1);
        CanBusDetach(&m_Face2);
        CStoreTest::TearDown();
    }

    // The node configured for the sign with one or two faces; the models measure its modules.
    void Configure(CDiagnostics& node, const CConfig& sign, int nFaces, const Diagnostics& tolerances = Tolerances(50))
    {
        // The node works out the module count from the sign, so the entries must be added before
        // GetModules is passed to the models. Both models are sized even for one face, which lets
        // a test see that the second one stays unused.
        node.AddEntry(&tolerances, 1, sign);
        if (nFaces == 2)
            node.AddEntry(&tolerances, 2, sign);
        ASSERT_EQ(1, m_Face1.SetModules(node.GetModules()));
        ASSERT_EQ(1, m_Face2.SetModules(node.GetModules()));
    }
    // The frames queued for the controller, offered to the node as the peripheral thread does;
    // frame nLost (counted from 1; 0 none) never arrives.
    static void Deliver(CDiagnostics& node, int nLost = 0)
    {
        // Empties the receive queue until mon_canrx has no frame left. The lost frame is still
        // read and counted but not passed on, so those behind it arrive in their usual order.
        uint32_t nId = 0;
        int nExtended = 0, nLength = 0;
        uint8_t aFrame[kCanMaxDataLength] = {};
        for (int n = 1; mon_canrx(&nId, &nExtended, &nLength, aFrame) == 1; ++n)
            if (n != nLost)
                (void)node.Process(nId, nExtended > 0, CCANNode::kFrameBytes, aFrame);
    }
    // One poll of the face whose readings are due, for nType, with its reply.
    static void Poll(CDiagnostics& node, uint8_t nType, int nLost = 0)
    {
        // Cleared before the command goes out, so that a 1 afterwards can come only from this
        // poll. If a frame is missing or the model is silent, it stays 0.
        node.m_bCycleDone = 0;
        const uint8_t nArgument = nType;
        (void)node.Poll(kFace1Id + node.m_nFace, CCANNode::kCommandReading, &nArgument, 1);
        // The model queues its reply while the command is being sent, so the frames are already
        // waiting here.
        Deliver(node, nLost);
    }
    // Polls, after taking the lock, until a pass of nType has its results written (a reference
    // pass first while the type is not calibrated); every reply ends its cycle.
    static void RunPass(CDiagnostics& node, uint8_t nType)
    {
        // The lock ties the node to one reading type until the pass is written. If it is refused,
        // the assertion leaves this helper before anything is polled.
        ASSERT_EQ(1, node.CheckLock(nType));
        // A generous bound: even at one reading per poll, a reference from face 1 and a comparison
        // of both faces take about three times the item count. A pass that loses its place fails
        // here and does not loop for ever.
        const uint32_t nLimit = 4 * node.GetItemCount(nType) + 4;
        uint32_t nPolls = 0;
        do {
            ASSERT_LT(nPolls++, nLimit) << "the pass never ends";
            Poll(node, nType);
            ASSERT_EQ(1, node.m_bCycleDone);
        } while (!node.m_bResultsWritten);
        // A finished pass hands the lock back and points at the first face again, which is what
        // lets the next RunPass start with either type.
        EXPECT_EQ(CDiagnostics::kLockFree, node.m_nLock);
        EXPECT_EQ(0, node.m_nFace);
    }

    // The CAN driver is handed this buffer when it is opened, so it is a member and lasts as long
    // as the test, not just as long as SetUp.
    uint8_t m_aWorkArea[256] = {};
    // Supplies read 50, that is 5.0 V, until a test changes them. That lies within the default
    // limits, so untouched supplies raise no failure.
    CDiagnosticsNodeModel m_Face1{kFace1Id, 50};
    CDiagnosticsNodeModel m_Face2{kFace2Id, 50};
};

TEST_F(DiagnosticsTest, TheGeometryGivesModulesItemCountsAndReadingsPerReply)
{
    struct Case {
        const char* name;
        CConfig sign;
        // What SetModuleInfo returns: 1 when the geometry was accepted, 0 when it was refused.
        int taken;
        // Only whole modules count: 20 x 200 with 16 x 16 modules gives 1 * 12. Supplies are one
        // for two modules, rounded up, and at most 6: 11 modules need 6, one module needs 1. A
        // pixel reply carries one reading per module, at most 12. Pixel items are the pixels of
        // the whole modules plus one: 12 * 256 + 1 is 3073.
        uint32_t modules, supplies, pixelsPerReply, pixelItems;
    };
    // A refused geometry leaves the counts as constructed: 11 modules, 6 supplies, 5633 items.
    const Case kCases[] = {
        {"16 x 192, 16 x 16 modules", Sign(16, 192, 16, 16), 1, 12, 6, 12, 3073},
        {"one module", Sign(16, 16, 16, 16), 1, 1, 1, 1, 257},
        {"six modules: a supply for two", Sign(16, 96, 16, 16), 1, 6, 3, 6, 1537},
        {"eleven modules", Sign(16, 176, 16, 16), 1, 11, 6, 11, 2817},
        {"thirteen modules: full replies", Sign(16, 208, 16, 16), 1, 13, 6, 12, 3329},
        {"two module rows", Sign(32, 96, 16, 16), 1, 12, 6, 12, 3073},
        {"part of a module left over", Sign(20, 200, 16, 16), 1, 12, 6, 12, 3073},
        {"the factory sign", Sign(64, 256, 16, 16), 1, 64, 6, 12, 16385},
        {"65,536 pixels", Sign(256, 256, 16, 16), 1, 256, 6, 12, 65537},
        {"131,072 pixels", Sign(256, 512, 16, 16), 1, 512, 6, 12, 131073},
        {"at the item limit", Sign(1, CDiagnostics::kMaxPixelItems - 1, 1, 1), 1, CDiagnostics::kMaxPixelItems - 1, 6,
         12, CDiagnostics::kMaxPixelItems},
        {"one pixel over the item limit", Sign(1, CDiagnostics::kMaxPixelItems, 1, 1), 0, 11, 6, 11, 5633},
        {"the widest numbers", Sign(0xFFFFFFFF, 0xFFFFFFFF, 1, 1), 0, 11, 6, 11, 5633},
        {"module columns 0", Sign(16, 192, 16, 0), 0, 11, 6, 11, 5633},
        {"module rows 0", Sign(16, 192, 0, 16), 0, 11, 6, 11, 5633},
        {"sign columns 0", Sign(16, 0, 16, 16), 0, 11, 6, 11, 5633},
        {"a module taller than the sign", Sign(8, 192, 16, 16), 0, 11, 6, 11, 5633},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, because a refused geometry keeps the earlier counts and those
        // must be the constructed ones. The widest numbers show why the product needs care:
        // 0xFFFFFFFF times itself, cut to 32 bits, is 1 and would look acceptable.
        CDiagnostics node;
        EXPECT_EQ(c.taken, node.SetModuleInfo(c.sign));
        EXPECT_EQ(c.modules, node.GetModules());
        EXPECT_EQ(c.supplies, node.GetItemCount(kSupplies));
        EXPECT_EQ(c.supplies, node.GetReadingsPerReply(kSupplies));
        EXPECT_EQ(c.pixelsPerReply, node.GetReadingsPerReply(kPixels));
        EXPECT_EQ(c.pixelItems, node.GetItemCount(kPixels));
    }
}

TEST_F(DiagnosticsTest, VoltageTextsGiveTenthsOfAVolt)
{
    struct Case { const char* text; uint8_t tenths; };
    // A whole number counts as volts, so "5" is 50, and a text may start with the point. The
    // result is one byte: 25.6 V would be 256 and is held at 255, as is a number too long for any
    // integer. Text without a number, empty text and null give 0.
    const Case kCases[] = {
        {"6.5", 65}, {"4.0", 40}, {"0.0", 0}, {"5", 50}, {".5", 5}, {"25.5", 255},
        {"25.6", 255}, {"99999999999999999999.9", 255}, {"abc", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        EXPECT_EQ(c.tenths, CDiagnostics::CalcVTol(c.text));
    }
}

TEST_F(DiagnosticsTest, PmbEntriesConfigureTheFacesInAnyOrder)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> faces;   // entry i carries the pixel tolerance 10 x (i + 1)
        uint8_t sides, configured;
        uint32_t face1Items, face2Items;
        uint8_t tolerance;
    };
    // The tolerance comes from the first entry for face 1, wherever it stands: for faces 2, 1 that
    // is the second entry, so 20. A face 2 entry alone leaves the tolerance at 50 although the
    // entry says 10, and does not set m_bConfigured, though it does create face 2's arrays.
    const Case kCases[] = {
        {"face 1", {1}, 1, 1, 3073, 0, 10},
        {"face 1, then face 2", {1, 2}, 2, 1, 3073, 3073, 10},
        {"face 2, then face 1", {2, 1}, 2, 1, 3073, 3073, 20},
        {"face 2 only", {2}, 2, 0, 0, 3073, 50},
        {"a second face-1 entry changes nothing", {1, 1}, 1, 1, 3073, 0, 10},
        {"any other face number is face 1", {0, 3}, 1, 1, 3073, 0, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        for (size_t i = 0; i < c.faces.size(); ++i) {
            const Diagnostics entry = Tolerances(uint8_t(10 * (i + 1)));
            node.AddEntry(&entry, c.faces[i], Sign(16, 192, 16, 16));
        }
        EXPECT_EQ(c.sides, node.m_nFaces);
        EXPECT_EQ(c.configured, node.m_bConfigured);
        EXPECT_EQ(c.face1Items, node.GetStatusCount(kPixels, 0));
        EXPECT_EQ(c.face2Items, node.GetStatusCount(kPixels, 1));
        // Twelve modules have 6 supplies. A face that has had no entry has no array at all, so its
        // count is 0 and not 6.
        EXPECT_EQ(c.face1Items != 0 ? 6u : 0u, node.GetStatusCount(kSupplies, 0));
        EXPECT_EQ(c.face2Items != 0 ? 6u : 0u, node.GetStatusCount(kSupplies, 1));
        EXPECT_EQ(c.tolerance, node.GetTolerance().m_nPixelTolerance);
    }
    CDiagnostics node;
    // A null entry must change nothing, even though the face and the sign passed with it are
    // valid.
    node.AddEntry(nullptr, 1, Sign(16, 192, 16, 16));
    EXPECT_EQ(0, node.m_bConfigured);
}

TEST_F(DiagnosticsTest, ANewGeometryResizesTheArraysAndARepeatedOneKeepsTheFailures)
{
    CDiagnostics node;
    Configure(node, Sign(16, 192, 16, 16), 2);
    // 70 is above the high limit of 65, so supply index 1 becomes 1 in the comparing part of the
    // pass.
    m_Face1.SetSupply(1, 70);
    RunPass(node, kSupplies);
    ASSERT_EQ("010000", Statuses(node, kSupplies, 0, 6));

    // The same sign again (the configuration read once more): the failure stands.
    const Diagnostics entry = Tolerances(50);
    node.AddEntry(&entry, 1, Sign(16, 192, 16, 16));
    EXPECT_EQ("010000", Statuses(node, kSupplies, 0, 6));
    EXPECT_TRUE(node.IsCalibrated(kSupplies));

    // A refused geometry is logged and keeps the arrays as they are.
    node.AddEntry(&entry, 1, Sign(16, 0, 16, 16));
    // The refusal leaves exactly one log entry, so the accepted calls before it must not have
    // logged this text.
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "PMB: sign geometry not supported"));
    EXPECT_EQ(3073u, node.GetStatusCount(kPixels, 0));
    EXPECT_EQ("010000", Statuses(node, kSupplies, 0, 6));

    // Another sign: both faces' arrays take the new size, cleared, and the reference is redone.
    node.AddEntry(&entry, 2, Sign(256, 512, 16, 16));
    // The entry names face 2 only, yet face 1 must be resized as well: both faces share one
    // geometry, and arrays of different sizes would be indexed by the same item numbers. 256 * 512
    // + 1 gives 131073.
    for (uint8_t nFace = 0; nFace < 2; ++nFace) {
        EXPECT_EQ(131073u, node.GetStatusCount(kPixels, nFace));
        EXPECT_EQ("000000", Statuses(node, kSupplies, nFace, 6));
    }
    // The old average was measured on other modules, so comparing must wait for a new reference.
    EXPECT_FALSE(node.IsCalibrated(kSupplies));
}

TEST_F(DiagnosticsTest, SupplyPassesTakeTheReferenceThenLatchFailures)
{
    CDiagnostics node;
    Configure(node, Sign(16, 192, 16, 16), 1, Tolerances(50, 65, 40));
    // The reference: 6 supplies; readings 7 and 8 of the reply are no supplies of this sign.
    m_Face1.SetSupply(6, 99);
    m_Face1.SetSupply(7, 99);
    // CheckLock and a single Poll are used here, not RunPass, so that the state between the
    // reference and the comparison can be seen.
    ASSERT_EQ(1, node.CheckLock(kSupplies));
    Poll(node, kSupplies);
    EXPECT_TRUE(node.IsCalibrated(kSupplies));
    // Six readings of 50 average to 50. With the two extra places of 99 included it would be 498 /
    // 8, which is 62.
    EXPECT_EQ(50u, node.GetAverage(kSupplies));
    EXPECT_EQ(1, node.m_bAveragingDone);
    EXPECT_EQ(1, node.m_bCycleDone);
    EXPECT_EQ(0, node.m_bResultsWritten);
    EXPECT_EQ(kSupplies, node.m_nLock);   // the comparing poll follows

    struct Pass { const char* name; Bytes readings; const char* statuses; };
    // A limit itself is still good: 65 and 40 pass, 66 is high and 39 is low. The last two places
    // again hold values that would fail if they were taken for supplies. In the third pass the
    // readings are good but the earlier failures must remain.
    const Pass kPasses[] = {
        {"all within", {50, 50, 50, 50, 50, 50, 99, 99}, "000000"},
        {"at and over the limits", {66, 65, 64, 40, 39, 41, 0, 0}, "100020"},
        {"failures stay when the readings recover", {60, 60, 60, 60, 60, 60, 60, 60}, "100020"},
    };
    for (const Pass& pass : kPasses) {
        SCOPED_TRACE(pass.name);
        for (uint8_t i = 0; i < pass.readings.size(); ++i)
            m_Face1.SetSupply(i, pass.readings[i]);
        RunPass(node, kSupplies);
        EXPECT_EQ(pass.statuses, Statuses(node, kSupplies, 0, 6));
        // Comparing passes do not feed the average, so a failing supply cannot shift the
        // reference.
        EXPECT_EQ(50u, node.GetAverage(kSupplies));
    }
}

TEST_F(DiagnosticsTest, PixelLimitsAreTheAveragePlusOrMinusTheTolerance)
{
    struct Case { const char* name; uint8_t percent, average, reading, status; };
    // The margin is average * percent / 100. For 29 % of 100 a floating-point product can come out
    // just under 29 and be cut to 28, which would make 71 low and 129 high. For 200 % of 200 the
    // margin is 400: the low limit lies below 0 and the high one above 255, so limits held in a
    // byte would wrap and report failures.
    const Case kCases[] = {
        {"200 and 50 %: 255 is within 300", 50, 200, 255, CDiagnostics::kStatusOk},
        {"200 and 50 %: at the low limit 100", 50, 200, 100, CDiagnostics::kStatusOk},
        {"200 and 50 %: below it", 50, 200, 99, CDiagnostics::kStatusLow},
        {"100 and 50 %: at the high limit", 50, 100, 150, CDiagnostics::kStatusOk},
        {"100 and 50 %: above it", 50, 100, 151, CDiagnostics::kStatusHigh},
        {"29 % of 100 is 29, not 28.99", 29, 100, 71, CDiagnostics::kStatusOk},
        {"29 % of 100: below", 29, 100, 70, CDiagnostics::kStatusLow},
        {"29 % of 100: at the high limit", 29, 100, 129, CDiagnostics::kStatusOk},
        {"29 % of 100: above", 29, 100, 130, CDiagnostics::kStatusHigh},
        {"no tolerance: the average itself", 0, 200, 200, CDiagnostics::kStatusOk},
        {"no tolerance: one above", 0, 200, 201, CDiagnostics::kStatusHigh},
        {"no tolerance: one below", 0, 200, 199, CDiagnostics::kStatusLow},
        {"200 % of 200 is wider than a byte", 200, 200, 0, CDiagnostics::kStatusOk},
        {"255 % of 255", 255, 255, 0, CDiagnostics::kStatusOk},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(1, 12, 1, 1), 1, Tolerances(c.percent));   // one pixel per module
        // Sets every module, which also wipes out the single odd reading the case before left in
        // module 4.
        m_Face1.SetPixels(c.average);
        // The first pass takes the reference from equal readings, so the average is exactly
        // c.average. Only then is one module changed, or it would shift the average it is compared
        // with.
        RunPass(node, kPixels);
        ASSERT_EQ(c.average, node.GetAverage(kPixels));
        m_Face1.SetPixel(4, c.reading);
        RunPass(node, kPixels);
        EXPECT_EQ(c.status, node.GetStatus(kPixels, 0, 4));
        EXPECT_EQ("000000000000", Statuses(node, kPixels, 0, 12).replace(4, 1, "0"));   // the others within
    }
}

TEST_F(DiagnosticsTest, DarkReadingsStayOutOfTheReference)
{
    struct Case { const char* name; Bytes readings; uint32_t average; };
    // Readings up to 17 are taken as dark and neither summed nor counted: 0 and 255 give 255, not
    // 127. If nothing counts there is no division by zero; the average stays at its starting 240
    // and the type is still marked as calibrated.
    const Case kCases[] = {
        {"17 is left out, 18 counts", {17, 18}, 18},
        {"both count", {18, 30}, 24},
        {"a dark module does not lower it", {0, 255}, 255},
        {"nothing counted: the reference stays", {0, 17}, 240},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(1, 2, 1, 1), 1);
        for (uint32_t i = 0; i < c.readings.size(); ++i)
            m_Face1.SetPixel(i, c.readings[i]);
        ASSERT_EQ(1, node.CheckLock(kPixels));
        // Two modules fit into one reply, so a single poll completes the reference.
        Poll(node, kPixels);
        EXPECT_TRUE(node.IsCalibrated(kPixels));
        EXPECT_EQ(c.average, node.GetAverage(kPixels));
    }
}

TEST_F(DiagnosticsTest, AGroupEndsAtItsLastReadingNotAtTheEndOfItsFrame)
{
    // Eleven modules fill 11 of the 12 places of a pixel reply; the twelfth is padding (0).
    struct Case { const char* name; int faces; int lowModule1, lowModule2; const char* errors1; const char* errors2; };
    // The average is 200 and the tolerance 50 %, so the low limit is 100 and a padding byte of 0
    // taken for a reading would show up as a failure or move later readings by one place. The
    // two-face cases show that such a shift does not reach the other face either.
    const Case kCases[] = {
        {"one face, nothing fails", 1, -1, -1, "", ""},
        {"one face, module 7 low", 1, 7, -1, "PX x=\"7\" y=\"0\" w=\"1\" face=\"1\"", ""},
        {"two faces, nothing fails", 2, -1, -1, "", ""},
        {"two faces, module 3 of face 2 low", 2, -1, 3, "", "PX x=\"3\" y=\"0\" w=\"1\" face=\"2\""},
        {"two faces, module 10 of face 1 low", 2, 10, -1, "PX x=\"10\" y=\"0\" w=\"1\" face=\"1\"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(1, 11, 1, 1), c.faces);
        m_Face1.SetPixels(200);
        m_Face2.SetPixels(200);
        RunPass(node, kPixels);
        EXPECT_EQ(200u, node.GetAverage(kPixels));
        // -1 stands for no failing module on that face.
        if (c.lowModule1 >= 0)
            m_Face1.SetPixel(uint32_t(c.lowModule1), 50);
        if (c.lowModule2 >= 0)
            m_Face2.SetPixel(uint32_t(c.lowModule2), 50);
        // The second pass starts from whatever position the first one left behind, so a group that
        // ended one place too late would show here.
        for (int nPass = 0; nPass < 2; ++nPass)
            RunPass(node, kPixels);
        EXPECT_EQ(c.errors1, Errors(node, kPixels, 0));
        EXPECT_EQ(c.errors2, Errors(node, kPixels, 1));
    }
}

TEST_F(DiagnosticsTest, TheShortLastGroupOfALargeSignTakesOnlyItsOwnReadings)
{
    // 14 modules: a group of 12, then one of 2 whose reply is filled up with bytes that are no
    // readings (here 0xFF, which a reading of the reference would count).
    CDiagnostics node;
    Configure(node, Sign(1, 14, 1, 1), 1);
    m_Face1.SetPixels(100);
    ASSERT_EQ(1, node.CheckLock(kPixels));
    Poll(node, kPixels);   // modules 0..11
    ASSERT_EQ(1, node.m_bCycleDone);
    // The model is silenced so that its own reply does not reach the node along with the frames
    // made by hand. Poll still sends the command and leaves the cycle open.
    m_Face1.SetAnswering(false);
    Poll(node, kPixels);   // modules 12 and 13, answered by hand
    // A pixel reply is three frames of four readings. After the command byte come the frame
    // number, the frame count and the type. Both real readings are in the first frame; the other
    // ten places are filler.
    const std::vector<Bytes> kReply = {{0x40, 1, 3, kPixels, 100, 100, 0xFF, 0xFF},
                                       {0x40, 2, 3, kPixels, 0xFF, 0xFF, 0xFF, 0xFF},
                                       {0x40, 3, 3, kPixels, 0xFF, 0xFF, 0xFF, 0xFF}};
    // Takes a copy of each frame, because Process wants a pointer it may write through and the
    // table is constant.
    for (Bytes frame : kReply)
        ASSERT_EQ(1, node.Process(kFace1Id + 0x80, false, CCANNode::kFrameBytes, frame.data()));
    m_Face1.SetAnswering(true);
    EXPECT_EQ(1, node.m_bCycleDone);
    EXPECT_TRUE(node.IsCalibrated(kPixels));
    // Fourteen readings of 100 give 100. With the ten filler bytes counted too it would be 3950 /
    // 24, which is 164.
    EXPECT_EQ(100u, node.GetAverage(kPixels));
}

TEST_F(DiagnosticsTest, TheReportNamesTheFailingModulesPixelsOnEveryLayout)
{
    // Module numbers run row by row across the sign; the failing module reads low at every pixel
    // position, so each of its pixel rows is one run of a module's width.
    struct Case { const char* name; CConfig sign; uint32_t module, x, y; };
    // The module's row is its number divided by the modules per row, and the remainder is its
    // column. With 7 modules per row, module 12 is row 1, column 5, so x is 20 and y is 4 for 4 x
    // 4 modules. Modules 11 and 12 lie on either side of the group boundary, where a wrong group
    // offset would move the coordinates.
    const Case kCases[] = {
        {"one row of 12 modules: the last", Sign(4, 48, 4, 4), 11, 44, 0},
        {"one row of 12 modules: the first", Sign(4, 48, 4, 4), 0, 0, 0},
        {"two module rows", Sign(8, 16, 4, 4), 5, 4, 4},
        {"two module rows, the last module", Sign(8, 16, 4, 4), 7, 12, 4},
        {"14 modules: the last of the first group", Sign(8, 28, 4, 4), 11, 16, 4},
        {"14 modules: the first of the second group", Sign(8, 28, 4, 4), 12, 20, 4},
        {"14 modules: the last", Sign(8, 28, 4, 4), 13, 24, 4},
        {"16 x 16 modules, two rows of 13", Sign(32, 208, 16, 16), 25, 192, 16},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, c.sign, 1);
        m_Face1.SetPixels(200);
        RunPass(node, kPixels);
        // 20 is far under the low limit of 100, and the change comes after the reference so the
        // average stays 200.
        m_Face1.SetPixel(c.module, 20);
        RunPass(node, kPixels);
        EXPECT_EQ(PixelRuns(c.x, c.y, c.sign.m_nModuleColumns, c.sign.m_nModuleRows), Errors(node, kPixels, 0));
        m_Face1.SetPixels(200);
    }
}

TEST_F(DiagnosticsTest, TheReportRunsFailuresWithinOneSignRowAndClearsNothing)
{
    struct Case { const char* name; std::vector<uint32_t> low; const char* errors; };
    // 2 rows x 12 columns of single-pixel modules: module n is pixel n.
    const Case kCases[] = {
        {"5, 6 and 7 in one row", {5, 6, 7}, "PX x=\"5\" y=\"0\" w=\"3\" face=\"1\""},
        {"a run into the next row stops at the row's end", {10, 11, 12, 13},
         "PX x=\"10\" y=\"0\" w=\"2\" face=\"1\" PX x=\"0\" y=\"1\" w=\"2\" face=\"1\""},
        {"two runs in one row", {1, 2, 4}, "PX x=\"1\" y=\"0\" w=\"2\" face=\"1\" PX x=\"4\" y=\"0\" w=\"1\" face=\"1\""},
        {"the first pixel", {0}, "PX x=\"0\" y=\"0\" w=\"1\" face=\"1\""},
        {"the last pixel", {23}, "PX x=\"11\" y=\"1\" w=\"1\" face=\"1\""},
        {"a whole row", {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, "PX x=\"0\" y=\"1\" w=\"12\" face=\"1\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(2, 12, 1, 1), 1);
        m_Face1.SetPixels(200);
        RunPass(node, kPixels);
        for (uint32_t nModule : c.low)
            m_Face1.SetPixel(nModule, 20);
        RunPass(node, kPixels);
        EXPECT_EQ(c.errors, Errors(node, kPixels, 0));
        EXPECT_EQ(c.errors, Errors(node, kPixels, 0));   // a report clears nothing
        // Starts at -1 so that the 0 expected below shows the call wrote the width even though it
        // found nothing.
        int nWidth = -1;
        // Index 24 is just behind the 24 pixels of this sign.
        EXPECT_EQ(CDiagnostics::kNoError, node.GetNextError(24, kPixels, 0, &nWidth));   // past the end
        EXPECT_EQ(0, nWidth);
    }

    CDiagnostics node;
    Configure(node, Sign(16, 192, 16, 16), 1, Tolerances(50, 65, 40));
    RunPass(node, kSupplies);
    m_Face1.SetSupply(1, 30);
    m_Face1.SetSupply(2, 70);
    RunPass(node, kSupplies);
    // Supplies 1 and 2 are neighbours but are listed one by one, numbered from 1. The report does
    // not tell a low supply from a high one.
    EXPECT_EQ("PS num=\"2\" face=\"1\" PS num=\"3\" face=\"1\"", Errors(node, kSupplies, 0));
}

TEST_F(DiagnosticsTest, ANodeNotConnectedShowsNoFailuresOfItsType)
{
    struct Case {
        const char* name;
        int faces;
        uint8_t markedFace;     // 0 or 1
        // 0 when no face is marked, otherwise the number of the marked face counted from 1.
        uint8_t notConnected;   // IsConnected afterwards
        bool cleared;           // the report finds no pixel failures, of any face
    };
    // What hides the failures is the mark on the last configured face. A mark on face 0 of two
    // leaves both faces' failures in the report, while a mark on face 1 hides those of both.
    const Case kCases[] = {
        {"one face", 1, 0, 1, true},
        {"two faces, the second marked", 2, 1, 2, true},
        {"two faces, only the first marked", 2, 0, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(1, 12, 1, 1), c.faces, Tolerances(50, 65, 40));
        m_Face1.SetPixels(200);
        m_Face2.SetPixels(200);
        // These first two passes take the references with good readings; the failures are set
        // afterwards and latched by the next two.
        RunPass(node, kSupplies);
        RunPass(node, kPixels);
        m_Face1.SetPixel(3, 20);
        m_Face2.SetPixel(5, 20);
        m_Face1.SetSupply(0, 70);
        RunPass(node, kSupplies);
        RunPass(node, kPixels);
        // The readings are good again before the mark is set. The failures remain because they are
        // latched, so when they disappear it is due to the mark and not to new readings.
        m_Face1.SetPixels(200);
        m_Face2.SetPixels(200);
        m_Face1.SetSupplies(50);

        node.FailedConnection(kPixels, c.markedFace);
        EXPECT_EQ(c.notConnected, node.IsConnected(kPixels));
        EXPECT_EQ(0, node.IsConnected(kSupplies));
        const std::string sFace1 = c.cleared ? "" : "PX x=\"3\" y=\"0\" w=\"1\" face=\"1\"";
        EXPECT_EQ(sFace1, Errors(node, kPixels, 0));   // the mark itself is no failure
        if (c.faces == 2) {
            EXPECT_EQ(c.cleared ? "" : "PX x=\"5\" y=\"0\" w=\"1\" face=\"2\"", Errors(node, kPixels, 1));
        }
        EXPECT_EQ(c.notConnected, node.IsConnected(kPixels));   // the mark stays
        EXPECT_EQ("PS num=\"1\" face=\"1\"", Errors(node, kSupplies, 0));   // the other type keeps its own

        // The node answers again: the next pass rewrites the mark.
        RunPass(node, kPixels);
        // A completed pass takes the mark away. Failures it had hidden do not return, because the
        // readings are good now; failures that were never hidden are still latched.
        EXPECT_EQ(0, node.IsConnected(kPixels));
        EXPECT_EQ(sFace1, Errors(node, kPixels, 0));
    }
    CDiagnostics unconfigured;
    // Without a configuration there are no status arrays, so the mark has nowhere to go and the
    // call must do nothing.
    unconfigured.FailedConnection(kSupplies, 0);
    EXPECT_EQ(0, unconfigured.IsConnected(kSupplies));
}

TEST_F(DiagnosticsTest, TwoFacesAreComparedGroupByGroup)
{
    CDiagnostics node;
    Configure(node, Sign(16, 192, 16, 16), 2, Tolerances(50, 65, 40));
    ASSERT_EQ(1, node.CheckLock(kSupplies));
    Poll(node, kSupplies);   // the reference, from face 1 only
    // The command counters show where the polls went: the reference needs face 1 alone, and its
    // average then serves both faces.
    EXPECT_EQ(1u, m_Face1.CommandsHeard());
    EXPECT_EQ(0u, m_Face2.CommandsHeard());
    ASSERT_TRUE(node.IsCalibrated(kSupplies));

    m_Face2.SetSupply(3, 20);
    Poll(node, kSupplies);   // face 1's readings: face 2's follow, the lock stays
    // The two faces take turns within one pass. m_nFace selects the identifier of the next poll,
    // and results count as written only when the last face has been compared.
    EXPECT_EQ(1, node.m_nFace);
    EXPECT_EQ(0, node.m_bResultsWritten);
    EXPECT_EQ(1, node.m_bCycleDone);
    EXPECT_EQ(kSupplies, node.m_nLock);
    Poll(node, kSupplies);   // face 2's: the pass is written
    EXPECT_EQ(1u, m_Face2.CommandsHeard());
    EXPECT_EQ(0, node.m_nFace);
    EXPECT_EQ(1, node.m_bResultsWritten);
    EXPECT_EQ(CDiagnostics::kLockFree, node.m_nLock);
    EXPECT_EQ("000000", Statuses(node, kSupplies, 0, 6));
    EXPECT_EQ("000200", Statuses(node, kSupplies, 1, 6));
    EXPECT_EQ("PS num=\"4\" face=\"2\"", Errors(node, kSupplies, 1));
}

TEST_F(DiagnosticsTest, AFaceTwoOnlyConfigurationLeavesTheMissingFaceAlone)
{
    CDiagnostics node;
    const Diagnostics entry = Tolerances(50, 65, 40);
    // Configure is not used because it would add an entry for face 1 first.
    node.AddEntry(&entry, 2, Sign(1, 12, 1, 1));
    ASSERT_EQ(0u, node.GetStatusCount(kSupplies, 0));
    ASSERT_EQ(1, m_Face1.SetModules(node.GetModules()));
    ASSERT_EQ(1, m_Face2.SetModules(node.GetModules()));
    // Face 1's failures would have nowhere to go.
    m_Face1.SetSupplies(20);
    // Bad readings on face 1 are set on purpose: whatever the passes do with them, they must not
    // be stored in arrays that do not exist.
    m_Face1.SetPixel(0, 20);
    m_Face2.SetSupply(2, 70);
    for (int nPass = 0; nPass < 2; ++nPass) {
        RunPass(node, kSupplies);
        RunPass(node, kPixels);
    }
    EXPECT_EQ("", Errors(node, kSupplies, 0));
    EXPECT_EQ("", Errors(node, kPixels, 0));
    // Face 2 still gets its own results: 70 on supply index 2 is high.
    EXPECT_EQ("001000", Statuses(node, kSupplies, 1, 6));
    EXPECT_EQ("", Errors(node, kPixels, 1));
    // Marking the unconfigured face has no effect, whereas face 1 in zero-based counting is
    // reported as 2.
    node.FailedConnection(kSupplies, 0);
    EXPECT_EQ(0, node.IsConnected(kSupplies));
    node.FailedConnection(kSupplies, 1);
    EXPECT_EQ(2, node.IsConnected(kSupplies));
}

TEST_F(DiagnosticsTest, StrayFramesAreIgnoredAndTheNextReplyStaysInStep)
{
    // accepted is what Process returns. Frames from this node's reply identifier, 0x80 above its
    // own, are claimed with 1 even when their content is ignored; those from other identifiers get
    // 0 and are left for other nodes.
    struct Case { const char* name; uint32_t from; Bytes frame; int accepted; };
    const Case kCases[] = {
        {"a pixel reply during a supply cycle", kFace1Id + 0x80, {0x40, 1, 3, kPixels, 1, 1, 1, 1}, 1},
        {"an unknown reading type", kFace1Id + 0x80, {0x40, 1, 2, 2, 1, 1, 1, 1}, 1},
        {"reading type 0xFF", kFace1Id + 0x80, {0x40, 1, 2, 0xFF, 1, 1, 1, 1}, 1},
        {"another command's reply", kFace1Id + 0x80, {0x41, 1, 2, kSupplies, 1, 1, 1, 1}, 1},
        {"an acknowledgement", kFace1Id + 0x80, {0xC0, 1, 1, kSupplies, 1, 1, 1, 1}, 1},
        {"the other face's reply", kFace2Id + 0x80, {0x40, 1, 2, kSupplies, 1, 1, 1, 1}, 0},
        {"the node's own identifier", kFace1Id, {0x40, 1, 2, kSupplies, 1, 1, 1, 1}, 0},
        {"another node's reply", 0x42181, {0x40, 1, 2, kSupplies, 1, 1, 1, 1}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(16, 192, 16, 16), 1, Tolerances(50, 65, 40));
        ASSERT_EQ(1, node.CheckLock(kSupplies));
        Poll(node, kSupplies);   // the reference; the comparing poll is due
        Bytes frame = c.frame;
        // Handed straight to the node between two polls, as a late frame would arrive. Its
        // readings of 1 lie below the low limit of 40, so taking any of them as supplies would
        // leave a 2 in the statuses below.
        EXPECT_EQ(c.accepted, node.Process(c.from, false, CCANNode::kFrameBytes, frame.data()));
        RunPass(node, kSupplies);
        EXPECT_EQ("000000", Statuses(node, kSupplies, 0, 6));
        EXPECT_EQ(50u, node.GetAverage(kSupplies));
    }
}

TEST_F(DiagnosticsTest, AReplyCutShortEndsWithTheResetAndTheNextReplyStaysInStep)
{
    // The poller gives up on a cycle that never completes and resets the node: the frames the
    // lost reply still owed must not swallow the next reply.
    struct Case { const char* name; uint8_t type; int lost; };
    // Both signs are small enough for the lost frame to hold nothing but padding: 3 supplies fit
    // in the first of two frames and 6 pixels in the first two of three. The cycle must still stay
    // open, because its end depends on the whole reply having arrived.
    const Case kCases[] = {
        {"supplies: the second frame lost", kSupplies, 2},
        {"pixels: the last frame lost", kPixels, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDiagnostics node;
        Configure(node, Sign(1, 6, 1, 1), 1, Tolerances(50, 65, 40));   // 3 supplies, 6 pixels
        m_Face1.SetPixels(200);
        ASSERT_EQ(1, node.CheckLock(c.type));
        Poll(node, c.type);   // the reference
        ASSERT_TRUE(node.IsCalibrated(c.type));
        Poll(node, c.type, c.lost);
        EXPECT_EQ(0, node.m_bCycleDone);
        // Clears the count of frames still to be passed over. Left standing, it would use up the
        // first frame of the next reply and shift every later one.
        node.ResetDiagnostics();
        EXPECT_EQ(0, node.m_nFramesToSkip);
        // Run twice, so that a position left wrong by the first pass would also be noticed in the
        // second.
        RunPass(node, c.type);
        RunPass(node, c.type);
        EXPECT_EQ("", Errors(node, c.type, 0));
    }
}

TEST_F(DiagnosticsTest, TheResetEndsTheCycleAndRestoresTheSavedLightOnce)
{
    CLight& light = g_Peripheral.m_Light;
    // The light belongs to the global peripheral object that other tests use too, so its mode and
    // level are noted here and put back at the end.
    const uint8_t bWasAutomatic = light.GetMode();
    const uint8_t nWasLevel = light.GetSignBrightness();
    CDiagnostics node;
    Configure(node, Sign(16, 192, 16, 16), 2);

    ASSERT_EQ(1, light.SetMode(false, 40));
    node.SaveLight(false, 40);   // the pixel test starts, then drives the sign at full
    ASSERT_EQ(1, light.SetMode(false, 100));
    ASSERT_EQ(1, node.CheckLock(kPixels));
    Poll(node, kPixels);
    // Set by hand to stand for a pass broken off at the second face, so the 0 expected after the
    // reset is a real change.
    node.m_nFace = 1;
    node.ResetDiagnostics();
    EXPECT_EQ(0, light.GetMode());
    EXPECT_EQ(40, light.GetSignBrightness());
    EXPECT_EQ(CDiagnostics::kLockFree, node.m_nLock);
    EXPECT_EQ(0, node.m_nFace);
    // The cycle counts as done after a reset, so nothing goes on waiting for a reply that will not
    // come.
    EXPECT_EQ(1, node.m_bCycleDone);
    EXPECT_EQ(0, node.m_bAveragingDone);
    EXPECT_EQ(0, node.m_bResultsWritten);
    EXPECT_EQ(0, node.m_nFramesToSkip);

    // A dimming set afterwards survives the schedule's later resets.
    ASSERT_EQ(1, light.SetMode(false, 70));
    // The first reset used up the saved light. If it were kept, this call would bring back 40 and
    // overwrite the dimming just set.
    node.ResetDiagnostics();
    EXPECT_EQ(70, light.GetSignBrightness());

    (void)light.SetMode(bWasAutomatic != 0, nWasLevel);
}

TEST_F(DiagnosticsTest, TheSchedulesPollEndsWithTheNodeMarkedWhenAFaceIsSilent)
{
    struct Case { const char* name; int faces; bool face1Answers, face2Answers; uint8_t notConnected; };
    // With both faces silent the result is 1: face 1 is polled first and its silence already ends
    // the attempt.
    const Case kCases[] = {
        {"one face answering", 1, true, true, 0},
        {"two faces answering", 2, true, true, 0},
        {"one silent face", 1, false, true, 1},
        {"the second face silent", 2, true, false, 2},
        {"both faces silent", 2, false, false, 1},
    };
    // An entry that is due at every check and names face 1's identifier; the second face has to be
    // reached from the node's own state.
    CScheduleEntry poll;
    poll.m_nAction = kActionPoll;
    poll.m_nTrigger = kTriggerAlways;
    poll.m_nOwner = kScheduleOwnerController;
    poll.SetActionU8(action_field::kPollDevice, kPollDiagnostics);
    poll.SetActionU32(action_field::kPollCanId, kFace1Id);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeScheduleLinks links;
        CDiagnostics& node = links.m_Diagnostics;
        Configure(node, Sign(16, 192, 16, 16), c.faces, Tolerances(50, 65, 40));
        m_Face1.SetAnswering(c.face1Answers);
        m_Face2.SetAnswering(c.face2Answers);
        m_Face2.SetSupply(5, 70);
        // Stands in for the CAN sender the schedule would use: it polls the node and delivers the
        // answer before it returns. With a silent model nothing is delivered and the manager has
        // to give up by itself.
        links.m_pfnDiagnosticsNode = [&node](uint32_t nCanId) {
            const uint8_t nArgument = kSupplies;
            (void)node.Poll(nCanId, CCANNode::kCommandReading, &nArgument, 1);
            Deliver(node);
        };
        CScheduleManager manager;
        manager.SetLinks(links);
        MonTm now = {};
        (void)links.GetLocalTime(now);
        // Checked twice, so the second check also shows that the first left the lock free and the
        // cycle closed, even after a silent face. Either would otherwise block later polls.
        for (int nCheck = 0; nCheck < 2; ++nCheck) {
            manager.CheckScheduleEntry(poll, now);
            EXPECT_EQ(CDiagnostics::kLockFree, node.m_nLock);
            EXPECT_EQ(1, node.m_bCycleDone);
        }
        EXPECT_EQ(c.notConnected, node.IsConnected(kSupplies));
        if (c.notConnected == 0) {
            EXPECT_TRUE(node.IsCalibrated(kSupplies));
            // The failing supply is on face 2, so it is looked for there with two faces; with one
            // face configured the same reading must not appear.
            EXPECT_EQ(c.faces == 2 ? "PS num=\"6\" face=\"2\"" : "", Errors(node, kSupplies, c.faces - 1));
        }
    }
    m_Face1.SetAnswering(true);
    m_Face2.SetAnswering(true);
}

}  // namespace
