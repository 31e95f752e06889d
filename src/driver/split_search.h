// The work inside one long record spread over threads: the -s search, and
// the reverse complement of -C.
//
// The text is cut into windows of consecutive start positions. Each window is
// walked on some thread as if a search began at its start (walkWindow(): the
// letters before it are in view, and those after it as far as a match starting
// inside it can reach: for a pattern of no bounded length, up to where the
// letters past the window hold more than any match can hold outside its open
// repetitions, SearchText::span). The calling thread then merges the windows
// in order into the hits of the one-thread walk: where that walk's next search
// starts at a window's start, the window's hits are its hits; where it starts
// further on (the last hit ran into the window), the window is walked again
// from that point until a hit equals one of the window's own hits, from which
// on both walks agree, or the window ends; a window whose matches may reach
// more than a few windows past it (a long run of the bytes open repetitions
// take) is walked by the merge alone. The hits are exactly those of
// walkHits(), in the same order, never approximated.
//
// At most a few windows per thread are searched ahead of the merge, so the
// memory held for hits stays bounded however long the record.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "ops/pattern_search.h"
#include "ops/reverse_complement.h"

/// The threads a run may still set to work, shared by everything that
/// starts threads for it, so that together they stay about --threads.
struct ThreadBudget {
  std::atomic<int> spare{0};
};

/// Takes up to `wanted` threads from the budget; returns how many it got.
int takeThreads(ThreadBudget& budget, int wanted);

/// Gives back threads taken from the budget.
void giveThreads(ThreadBudget& budget, int count);

/// Holds one thread of the budget while it lives: a cutter at work.
struct ThreadHold {
  explicit ThreadHold(ThreadBudget& budget) : budget_(budget) { budget_.spare.fetch_sub(1); }
  ~ThreadHold() { budget_.spare.fetch_add(1); }
  ThreadHold(const ThreadHold&) = delete;
  ThreadHold& operator=(const ThreadHold&) = delete;

 private:
  ThreadBudget& budget_;
};

struct SplitSettings {
  std::size_t minLength = std::size_t{4} << 20;  // shorter texts are walked on one thread
  std::size_t window = std::size_t{1} << 18;     // start positions per window
  int threads = 1;                               // the most threads on one text, the caller's included
};

/// The settings for a run of `threads` threads. The tests set
/// SEQCUT_SPLIT_WINDOW=N to split every text into windows of N positions.
SplitSettings splitSettings(int threads);

/// walkHits() for a linear walk (rules.circular false) of `text`, with
/// windows of `window` start positions searched by `helpers` threads besides
/// the calling one; each reads the text itself, or the stretch it searches
/// as text.write() gives it. With a budget, those are threads taken from it, each given
/// back as its helper ends; more join as it has them, up to `mostHelpers`,
/// and helpers end early while it is overdrawn. The finder is called on
/// several threads at once; take() on the calling thread only.
/// Pre: window >= 1, !rules.circular.
void splitWalkHits(const SearchText& text, const SearchRules& rules, std::size_t window, int helpers,
                   ThreadBudget* budget, int mostHelpers, const std::function<void(PieceRange)>& take);

/// The walk PatternSearch::walkLong takes: texts of at least
/// settings.minLength positions and more than one window are split, with
/// the threads the budget has to spare, now or later on.
LongWalk splitWalker(const SplitSettings& settings, std::shared_ptr<ThreadBudget> budget);

/// Runs the parts on the calling thread and on as many of the budget's spare
/// threads (at most settings.threads in all) as there are parts for.
RunParts partsOnThreads(const SplitSettings& settings, std::shared_ptr<ThreadBudget> budget);

/// -C of one piece: a piece of at least settings.minLength positions (and
/// more than one window) is turned round in parts of a window on threads.
void reverseComplementOnThreads(Sequence& piece, const SplitSettings& settings, const RunParts& runParts);
