#pragma once

// How long the picture just shown stays before the next one, when the sound
// is the clock the pictures follow.
//
// delay: the pictures' own interval (seconds); diff: the shown picture's
// time minus the sound's clock (positive: the picture came early).
//
// Beyond the threshold (the interval, at least 10 ms) the picture is put
// right at once: a picture behind the sound is followed without delay, one
// ahead of it stays twice as long. Differences of 10 s or more are not
// corrected (a clock that jumped). Within the threshold the interval moves
// by a tenth of the difference, at most 4 ms at 25 pictures a second, which
// no one sees: a sound device that runs a little fast or slow would
// otherwise carry the pictures to the edge of the threshold and keep them
// there, a whole picture out of step.
double SyncedDelay(double delay, double diff);
