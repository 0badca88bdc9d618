// What the full import and export tell the screen while they run. They work in steps on the
// event loop, and report after each one; the screen shows the figures, tests record them.
#pragma once

#include <cstddef>

namespace ksv {

enum class BulkStep {
    reading,     // the text into a document (one step: the parse cannot pause)
    converting,  // row objects into rows, counted in rows
    writing,     // rows into the database, counted in rows
    collecting,  // stored rows into the document, counted in rows
    encoding,    // the document into its text, counted in rows
};

class BulkProgress {
public:
    virtual ~BulkProgress() = default;
    // `done` of `total` units of `step`: once with 0 as the step starts, then after each part.
    virtual void progressed(BulkStep step, std::size_t done, std::size_t total) = 0;
};

// Rows handled between two returns to the loop: a few milliseconds of work.
inline constexpr std::size_t kBulkRowsPerStep = 1000;

}  // namespace ksv
