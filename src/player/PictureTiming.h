#pragma once

// When each picture goes to the screen (play thread).
//
// A picture is due one interval (its time minus the previous picture's time)
// after the previous one was due. While the pictures follow the sound, the
// sound's clock says when the sound reaches the picture's time: within the
// threshold (the interval, at least 10 ms) the schedule moves a tenth of the
// way towards that moment per picture, so that a sound device running a
// little fast or slow carries the pictures along without a visible jerk;
// beyond it the picture is due right when its sound plays. A difference of
// 10 s or more is a clock that jumped and is not followed.
//
// A picture due in the past is shown at once and the schedule restarts from
// the present: late pictures never come in a rush that would carry them past
// the sound. One that is more than an interval behind its sound while a newer
// one is ready or on its way is dropped instead, both when it is timed and
// when the play thread comes to show it after being held up (a busy window):
// a picture that went stale during the wait would flash by. Dropping stops
// a quarter second after the first picture it dropped, so that a machine too
// slow to catch up still shows a picture that often. After Restart (the
// start, a seek, a resume) the next picture is due when its sound plays, or
// at once, and is never dropped.
class TPictureTimer {
public:
    struct TDue {
        double Time = 0;  // wall seconds
        bool Drop = false;
    };

    void Restart();
    // `time`: the picture's time in the stream; `now`: wall seconds; `ahead`:
    // the picture's time minus the sound's clock at `now` (NaN: no sound to
    // follow); `newer`: a later picture is ready or being decoded (this one
    // is not the last).
    TDue Next(double time, double now, double ahead, bool newer);
    // The picture Next timed last, about to be shown at `now` (at or after
    // its due time): true when it is to be dropped instead; `ahead` and
    // `newer` as for Next, at `now`.
    bool Stale(double now, double ahead, bool newer);
    // The picture timed last went to the screen.
    void Shown();
    // The pictures' last interval (seconds).
    double Interval() const { return FLastInterval; }

private:
    bool DropLate(double now, double ahead, bool newer);

    double FDue = 0;
    bool FRestarted = true;
    bool FFirst = true;  // the picture timed last is the first after Restart
    double FLastTime = 0;
    bool FHasLastTime = false;
    double FLastInterval = 0.04;
    double FDroppingSince = -1;  // wall seconds of the first drop since a picture showed; -1: none
};
