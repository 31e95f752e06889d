#include "driver/split_search.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

int takeThreads(ThreadBudget& budget, int wanted) {
  int spare = budget.spare.load();
  for (;;) {
    const int got = std::min(wanted, std::max(spare, 0));
    if (got == 0) return 0;
    if (budget.spare.compare_exchange_weak(spare, spare - got)) return got;
  }
}

void giveThreads(ThreadBudget& budget, int count) { budget.spare.fetch_add(count); }

SplitSettings splitSettings(int threads) {
  SplitSettings settings;
  settings.threads = threads;
  if (const char* test = std::getenv("SEQCUT_SPLIT_WINDOW")) {
    const long window = std::atol(test);
    if (window > 0) {
      settings.window = static_cast<std::size_t>(window);
      settings.minLength = 0;
    }
  }
  return settings;
}

namespace {

// A text holds at most 4294967295 positions: a hit's ends fit in 32 bits.
struct Hit {
  std::uint32_t start = 0, end = 0;
};

// The windows of one walk: window k holds the start positions
// [first + k * window, first + (k + 1) * window), the last one up to
// length + 1 (an empty match may start at the end).
struct Windows {
  const SearchText& text;
  Finder whole;           // over text.whole, when it is in memory
  std::size_t length = 0;
  std::size_t longest = 0;
  std::size_t first = 0;  // where the walk's first search starts
  bool firstNotBol = false;
  std::size_t window = 1;
  std::size_t count = 0;
  // Matches of no bounded length (text.span): the bytes their open
  // repetitions take, and how many others a match holds at most.
  bool spanned = false;
  std::array<bool, 256> runs{};
  std::size_t others = 0;

  std::size_t start(std::size_t k) const { return first + k * window; }
  std::size_t stop(std::size_t k) const { return std::min(start(k) + window, length + 1); }
};

// One window's walk from its start.
struct WindowResult {
  std::vector<Hit> hits;
  std::size_t next = 0;  // where its walk would search next
  bool searched = true;  // false: its matches may reach further than a helper reads (see searchWindow)
  bool ready = false;
};

// No bound on how far past its stop a walk may read: the merge's walks.
constexpr std::size_t kAnyReach = static_cast<std::size_t>(-1);

// Counts the bytes of bytes[0, n) that no open repetition takes on from
// `others`; returns the index of the one that takes it past w.others, or n.
std::size_t passOthers(const Windows& w, const std::uint8_t* bytes, std::size_t n, std::size_t& others) {
  for (std::size_t i = 0; i < n; ++i)
    if (!w.runs[bytes[i]] && ++others > w.others) return i;
  return n;
}

// walkStretch() for matches of no bounded length. The text a walk of the
// starts before `stop` reads ends at the first T where [stop, T) holds more
// than w.others bytes the open repetitions do not take (or at the text's
// end): a match starting before `stop` and ending at T or past it would
// cover that stretch, and so hold more than any match does. Every such
// match thus ends before T, with the byte after it in view as in the whole
// text. None, having walked nothing, when T lies more than `reach`
// positions past `stop`.
std::optional<std::size_t> walkSpanned(const Windows& w, std::size_t from, std::size_t stop, bool notBol,
                                       std::size_t reach, std::vector<std::uint8_t>& scratch,
                                       const std::function<bool(std::size_t, std::size_t)>& take) {
  const std::size_t scanFrom = std::min(stop, w.length);
  const std::size_t last = reach >= w.length - scanFrom ? w.length : scanFrom + reach;
  std::size_t others = 0;
  std::size_t end = w.length;  // T
  if (w.whole) {
    const std::size_t at = passOthers(w, w.text.whole + scanFrom, last - scanFrom, others);
    if (at < last - scanFrom) {
      end = scanFrom + at + 1;
    } else if (last < w.length) {
      return std::nullopt;
    }
    // walkWindow() reads up to stop + its `longest`: here T.
    return walkWindow(w.whole, w.length, end > stop ? end - stop : 0, from, stop, notBol, take);
  }
  // The stretch before `stop` first (from the letter before `from`, which
  // word boundaries look at), then the rest a chunk at a time.
  const std::size_t base = from == 0 ? 0 : std::min(from - 1, w.length);
  if (scratch.size() < scanFrom - base) scratch.resize(scanFrom - base);
  w.text.write(base, scanFrom, scratch.data());
  for (std::size_t done = scanFrom, chunk = 64; done < w.length; chunk *= 2) {
    if (done >= last) return std::nullopt;
    const std::size_t next = std::min(last, done + chunk);
    if (scratch.size() < next - base) scratch.resize(next - base);
    w.text.write(done, next, scratch.data() + (done - base));
    const std::size_t at = passOthers(w, scratch.data() + (done - base), next - done, others);
    if (at < next - done) {
      end = done + at + 1;
      break;
    }
    done = next;
  }
  const Finder find = w.text.finderOn(scratch.data());
  return base + walkWindow(find, end - base, end > stop ? end - stop : 0, from - base, stop - base, notBol,
                           [&](std::size_t start, std::size_t stopAt) { return take(base + start, base + stopAt); });
}

// walkWindow() from `from` to `stop`, over the text itself when it is in
// memory, else over the stretch of it the walk reads (from the letter before
// `from`, which word boundaries look at, to as far as a match starting
// before `stop` reaches) written to `scratch`. Returns where the walk would
// search next; for matches of no bounded length, none when they may reach
// more than `reach` past `stop` (see walkSpanned()).
std::optional<std::size_t> walkStretch(const Windows& w, std::size_t from, std::size_t stop, bool notBol,
                                       std::size_t reach, std::vector<std::uint8_t>& scratch,
                                       const std::function<bool(std::size_t, std::size_t)>& take) {
  if (w.spanned) return walkSpanned(w, from, stop, notBol, reach, scratch, take);
  if (w.whole) return walkWindow(w.whole, w.length, w.longest, from, stop, notBol, take);
  const std::size_t base = from == 0 ? 0 : std::min(from - 1, w.length);
  const std::size_t end = w.longest >= w.length || stop >= w.length - w.longest ? w.length : stop + w.longest;
  if (scratch.size() < end - base) scratch.resize(end - base);
  w.text.write(base, end, scratch.data());
  const Finder find = w.text.finderOn(scratch.data());
  return base + walkWindow(find, end - base, w.longest, from - base, stop - base, notBol,
                           [&](std::size_t start, std::size_t stopAt) { return take(base + start, base + stopAt); });
}

// A window's walk reads at most this many windows past its stop: where the
// matches of a pattern of no bounded length may reach further (a long run of
// the bytes its repetitions take), the merge walks the window itself, once,
// instead of every helper reading on to the end of the run.
constexpr std::size_t kReachWindows = 4;

void searchWindow(const Windows& w, std::size_t k, WindowResult& out, std::vector<std::uint8_t>& scratch) {
  out.hits.clear();
  const std::size_t reach = w.window > kAnyReach / kReachWindows ? kAnyReach : w.window * kReachWindows;
  const std::optional<std::size_t> next =
      walkStretch(w, w.start(k), w.stop(k), k == 0 ? w.firstNotBol : true, reach, scratch,
                  [&out](std::size_t start, std::size_t end) {
                    out.hits.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
                    return true;
                  });
  out.searched = next.has_value();
  out.next = next.value_or(0);
}

// The windows searched ahead of the merge, in a ring: window k in
// slots[k % slots.size()], written by the thread that claimed it, read by
// the merge once ready. The mutex orders both.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t claimed = 0;  // windows handed out so far
  std::size_t merged = 0;   // windows merged (their slots free again)
  bool stopping = false;
  int active = 0;  // helpers at work
  std::vector<WindowResult> slots;
};

// Hands out the next window when its slot is free. Under the mutex.
bool claim(Shared& s, const Windows& w, std::size_t& k) {
  if (s.stopping || s.claimed >= w.count || s.claimed >= s.merged + s.slots.size()) return false;
  k = s.claimed++;
  return true;
}

void searchClaimed(Shared& s, const Windows& w, std::size_t k, std::unique_lock<std::mutex>& lock,
                   std::vector<std::uint8_t>& scratch) {
  WindowResult& slot = s.slots[k % s.slots.size()];
  lock.unlock();
  searchWindow(w, k, slot, scratch);
  lock.lock();
  slot.ready = true;
  s.changed.notify_all();
}

// A helper holds a thread of the budget (when there is one) and gives it
// back as it ends: once every window is handed out, or between two windows
// when the run has more threads at work than it may (a worker of the
// parallel stage started on a record), so that the threads stay about
// --threads in all.
void helperLoop(Shared& s, const Windows& w, ThreadBudget* budget) {
  std::vector<std::uint8_t> scratch;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return s.stopping || s.claimed >= w.count || s.claimed < s.merged + s.slots.size(); });
    std::size_t k = 0;
    if ((budget != nullptr && budget->spare.load() < 0) || !claim(s, w, k)) break;
    searchClaimed(s, w, k, lock, scratch);
  }
  --s.active;
  if (budget != nullptr) giveThreads(*budget, 1);
}

// The merge: the hits of the one-thread walk, window by window.
struct Merge {
  std::deque<Hit> queue;  // merged hits not yet taken
  std::size_t point = 0;  // where the one-thread walk searches next
  std::size_t next = 0;   // the next window to merge
};

void mergeWindow(Merge& m, const Windows& w, std::size_t k, const WindowResult& slot,
                 std::vector<std::uint8_t>& scratch) {
  if (m.point >= w.stop(k)) return;  // the last hit ran past this window
  if (!slot.searched) {
    // Walked here as the one walk goes, every hit taken.
    m.point = *walkStretch(w, m.point, w.stop(k), m.point == w.first ? w.firstNotBol : true, kAnyReach, scratch,
                           [&m](std::size_t start, std::size_t end) {
                             m.queue.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
                             return true;
                           });
    return;
  }
  if (m.point == w.start(k)) {
    m.queue.insert(m.queue.end(), slot.hits.begin(), slot.hits.end());
    m.point = slot.next;
    return;
  }
  // The walk restarts inside the window: walk it again from there until a
  // hit is one the window found too; from that hit on the walks agree. Most
  // often that is the first hit or the second: the stretches walked grow from
  // a few thousand positions.
  bool agreed = false;
  auto walkAgain = [&](std::size_t start, std::size_t end) {
                                         m.queue.push_back(
                                             {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
                                         auto same = std::lower_bound(
                                             slot.hits.begin(), slot.hits.end(), start,
                                             [](const Hit& h, std::size_t s) { return h.start < s; });
                                         if (same == slot.hits.end() || same->start != start || same->end != end)
                                           return true;
                                         m.queue.insert(m.queue.end(), same + 1, slot.hits.end());
                                         agreed = true;
                                         return false;
  };
  std::size_t point = m.point;
  for (std::size_t stretch = 4096; !agreed && point < w.stop(k); stretch *= 2)
    point = *walkStretch(w, point, std::min(w.stop(k), point + stretch), true, kAnyReach, scratch, walkAgain);
  m.point = agreed ? slot.next : point;
}

struct Split {
  Windows w;
  Shared shared;
  Merge merge;
  std::vector<std::thread> helpers;
  ThreadBudget* budget = nullptr;
  int mostHelpers = 0;
  int initialHelpers = 0;
  bool started = false;

  std::vector<std::uint8_t> scratch;  // the calling thread's

  Split(const SearchText& text, std::size_t window)
      : w{.text = text, .whole = {}, .length = text.length, .longest = text.longest, .window = window} {
    if (text.whole != nullptr) w.whole = text.finderOn(text.whole);
    if (text.span) {
      w.spanned = true;
      for (unsigned b = 0; b < 256; ++b) w.runs[b] = text.span->runs.test(b);
      w.others = text.span->others;
    }
  }
  Split(const Split&) = delete;
  Split& operator=(const Split&) = delete;

  void begin(std::size_t from, bool notBol) {
    w.first = from;
    w.firstNotBol = notBol;
    w.count = from > w.length ? 0 : (w.length + 1 - from + w.window - 1) / w.window;
    merge.point = from;
    // A finder may set itself up at its first search: that one runs here,
    // before any other thread calls one.
    const std::uint8_t none = 0;
    std::size_t s = 0, e = 0;
    w.text.finderOn(&none)(0, 0, notBol, s, e);
    for (int k = 0; k < initialHelpers; ++k) addHelper();
    started = true;
  }

  // Starts a helper holding a thread taken from the budget.
  void addHelper() {
    {
      std::lock_guard lock(shared.mutex);
      ++shared.active;
    }
    helpers.emplace_back([this] { helperLoop(shared, w, budget); });
  }

  // A thread freed elsewhere in the run joins while windows remain.
  void grow() {
    if (budget == nullptr || budget->spare.load() <= 0) return;
    {
      std::lock_guard lock(shared.mutex);
      if (shared.active >= mostHelpers || shared.claimed + 1 >= w.count) return;
    }
    if (takeThreads(*budget, 1) == 0) return;
    addHelper();
  }

  // Window k, searched here when no helper has it yet.
  const WindowResult& await(std::size_t k) {
    std::unique_lock lock(shared.mutex);
    WindowResult& slot = shared.slots[k % shared.slots.size()];
    while (!slot.ready) {
      std::size_t mine = 0;
      if (claim(shared, w, mine)) {
        searchClaimed(shared, w, mine, lock, scratch);
      } else {
        shared.changed.wait(lock);
      }
    }
    return slot;
  }

  void release(std::size_t k) {
    std::lock_guard lock(shared.mutex);
    shared.slots[k % shared.slots.size()].ready = false;
    ++shared.merged;
    shared.changed.notify_all();
  }

  bool find(std::size_t from, bool notBol, std::size_t& start, std::size_t& end) {
    if (!started) begin(from, notBol);
    while (merge.queue.empty() && merge.next < w.count) {
      const std::size_t k = merge.next;
      mergeWindow(merge, w, k, await(k), scratch);
      release(k);
      ++merge.next;
      grow();
    }
    if (merge.queue.empty()) return false;
    start = merge.queue.front().start;
    end = merge.queue.front().end;
    merge.queue.pop_front();
    return true;
  }

  ~Split() {
    {
      std::lock_guard lock(shared.mutex);
      shared.stopping = true;
      shared.changed.notify_all();
    }
    for (std::thread& t : helpers) t.join();
  }
};

}  // namespace

void splitWalkHits(const SearchText& text, const SearchRules& rules, std::size_t window, int helpers,
                   ThreadBudget* budget, int mostHelpers, const std::function<void(PieceRange)>& take) {
  Split split(text, window);
  split.budget = budget;
  split.initialHelpers = helpers;
  split.mostHelpers = std::max(helpers, mostHelpers);
  // Two windows per thread ahead of the merge: a pattern that matches at
  // every position holds 2 * (threads) * window hits of 8 bytes.
  split.shared.slots.resize(2 * static_cast<std::size_t>(split.mostHelpers + 1));
  walkHits(text.length, rules,
           [&split](std::size_t from, std::size_t, bool notBol, std::size_t& start, std::size_t& end) {
             return split.find(from, notBol, start, end);
           },
           take);
}

LongWalk splitWalker(const SplitSettings& settings, std::shared_ptr<ThreadBudget> budget) {
  return [settings, budget](const SearchText& text, const SearchRules& rules,
                            const std::function<void(PieceRange)>& take) {
    if (rules.circular || text.length < settings.minLength || text.length <= settings.window ||
        settings.threads <= 1)
      return false;
    // With no thread to spare now, the windows are walked here one by one
    // until one is.
    const int helpers = takeThreads(*budget, settings.threads - 1);
    // Windows much longer than a match: the walks agree again soon after a
    // window's start, and little is searched twice.
    const std::size_t longest = std::min<std::size_t>(text.longest, text.length);
    const std::size_t window = settings.minLength == 0 ? settings.window : std::max(settings.window, longest * 64);
    splitWalkHits(text, rules, window, helpers, budget.get(), settings.threads - 1, take);
    return true;
  };
}

RunParts partsOnThreads(const SplitSettings& settings, std::shared_ptr<ThreadBudget> budget) {
  return [settings, budget](std::size_t count, const std::function<void(std::size_t)>& part) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) part(k);
    };
    const int wanted = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(settings.threads)) - 1);
    const int helpers = count == 0 || wanted <= 0 ? 0 : takeThreads(*budget, wanted);
    std::vector<std::thread> threads;
    for (int k = 0; k < helpers; ++k) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    giveThreads(*budget, helpers);
  };
}

void reverseComplementOnThreads(Sequence& piece, const SplitSettings& settings, const RunParts& runParts) {
  if (settings.threads <= 1 || piece.length < settings.minLength || piece.length <= settings.window) {
    reverseComplement(piece);
    return;
  }
  reverseComplement(piece, runParts, settings.window);
}
