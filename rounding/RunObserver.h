#pragma once

#include "rounding/CellWalks.h"

#include <string>

namespace quill {

// What the window hears of a batch run while it goes, and how it asks the run to stop.
// The calls come on the run's own thread; they are where a run lets window events through.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    // File `position` of `count` (from 1) is about to be opened.
    virtual void fileStarted(int position, int count, const std::string& path) = 0;
    // The walk of the current file has got this far; in steps of a bounded number of cells.
    virtual void walked(const WalkProgress& progress) = 0;
    // The current file is saved (or has failed) and its instance has quit.
    virtual void fileFinished(int position, int count) = 0;
    // Asked after each file: true ends the run there, before the next file is touched.
    virtual bool stopRequested() const = 0;
    // The last file is done (or the run stopped); the closing message comes next.
    virtual void runFinished() = 0;
};

} // namespace quill
