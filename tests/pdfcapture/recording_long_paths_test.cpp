// Long paths and crowded pages stay close to linear in the drawing's size:
// the lists a path is recorded into grow geometrically (the heap is asked a
// few dozen times and copies a few times the final bytes, whatever the
// length), a path past the segment limit is recorded up to the limit with
// one log line, and paths larger than any page are not compared pixel by
// pixel.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/pdfcapture/recording_test_support.h"
#include "tests/support/test_interface.h"

namespace recording_test {
namespace recording_long_paths_test {

// What the heap was asked for while a CountedHeap lives.
struct HeapWork {
  long requests = 0;
  int64_t resizedBytes = 0;  // the most a resize may copy
  size_t largestRequest = 0;
};
HeapWork gWork;
const PlatformMemoryOps* gHeap = nullptr;

const PlatformMemoryOps kCountingOps = {
    [](size_t size) {
      ++gWork.requests;
      gWork.largestRequest = std::max(gWork.largestRequest, size);
      return gHeap->Allocate(size);
    },
    [](void* block, size_t size) {
      ++gWork.requests;
      gWork.resizedBytes += static_cast<int64_t>(size);
      gWork.largestRequest = std::max(gWork.largestRequest, size);
      return gHeap->Resize(block, size);
    },
    [](void* block) { gHeap->Release(block); },
    nullptr};  // cleared blocks come through the counted Allocate too

class CountedHeap {
 public:
  CountedHeap() {
    gWork = HeapWork{};
    gHeap = PlatformMemory();
    SetPlatformMemory(&kCountingOps);
  }
  ~CountedHeap() { SetPlatformMemory(gHeap); }
};

std::vector<std::string> gWarnings;

class RecordingLongPathsTest : public RecordingTest {
 protected:
  DiagnosticHooks diagnostics_;
  void SetUp() override {
    RecordingTest::SetUp();
    gWarnings.clear();
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) { gWarnings.push_back(text); };
  }
  // One closed zigzag of `segments` lines.
  static std::vector<CapturePoint> Zigzag(long segments, double left, double top) {
    std::vector<CapturePoint> points;
    for (long i = 0; i <= segments; ++i)
      points.push_back({left + static_cast<double>(i % 1000) * 0.05, top + static_cast<double>(i % 2), 0});
    return points;
  }
  void Fill(const std::vector<CapturePoint>& points) {
    CaptureSubpath subpath{points.data(), points.size(), 1};
    CapturePath path{&subpath, 1};
    CaptureGraphicState state = MakeState();
    RecordPathOp(FILL, &state, &path);
  }
  long LastPathSegments() {
    for (long i = ObjectCount() - 1; i >= 0; --i)
      if (Object(i)->kind == PDF_PATH) return CountHandleRecords(Object(i)->path.elements, sizeof(PDFObject));
    return -1;
  }
};

TEST_F(RecordingLongPathsTest, WorkGrowsLinearlyWithTheSegments) {
  double top = 10;
  for (long segments : {10000L, 40000L, 100000L}) {
    const std::vector<CapturePoint> points = Zigzag(segments, 10, top += 20);
    {
      CountedHeap heap;
      Fill(points);
    }
    const long recorded = std::min(segments, kMaxPathSegments);
    EXPECT_EQ(LastPathSegments(), recorded) << segments;
    // Growing one record at a time asked the heap once per segment and
    // copied the whole list each time: n * n / 2 records.
    EXPECT_LT(gWork.requests, 400) << segments;
    const int64_t finalBytes = static_cast<int64_t>(recorded) * (sizeof(PDFObject) + 16);
    EXPECT_LT(gWork.resizedBytes, 8 * finalBytes) << segments;
  }
}

TEST_F(RecordingLongPathsTest, APathPastTheLimitIsRecordedUpToItAndLoggedOnce) {
  Fill(Zigzag(kMaxPathSegments + 5000, 10, 10));
  EXPECT_EQ(LastPathSegments(), kMaxPathSegments);
  Fill(Zigzag(kMaxPathSegments + 1, 40, 40));
  EXPECT_EQ(LastPathSegments(), kMaxPathSegments);
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_NE(gWarnings[0].find(std::to_string(kMaxPathSegments)), std::string::npos) << gWarnings[0];
  // The path after them is whole again.
  Fill(Zigzag(300, 70, 70));
  EXPECT_EQ(LastPathSegments(), 300);
}

TEST_F(RecordingLongPathsTest, NestedPathsLargerThanAnyPageAreNotDrawnToCompare) {
  CaptureGraphicState state = MakeState();
  state.clipLeft = state.clipTop = -100000;
  state.clipRight = state.clipBottom = 100000;
  {
    CountedHeap heap;
    RecordPathOp(FILL, &state, Triangle(0, 0, 30000).Get());
    RecordPathOp(FILL, &state, Triangle(100, 100, 29000).Get());
  }
  // Two coverage bitmaps of 30000 x 30000 would be 900 MB each.
  EXPECT_LT(gWork.largestRequest, size_t{64} << 20);
  EXPECT_EQ(CountOfKind(PDF_PATH), 2) << "kept apart";
}

}  // namespace recording_long_paths_test
}  // namespace recording_test
