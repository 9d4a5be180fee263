// The trace of built-in calls in vxs.exe: when the environment variable
// VXS_TRACE names a file, every built-in call appends one line to it (the
// format is the core's, exec/call_trace.h). A trace that cannot be opened or
// written changes nothing else about the run; without VXS_TRACE nothing is
// opened and a call costs one test.
#pragma once

// At the start of the run: opens the trace file named by VXS_TRACE, if any,
// and starts its clock.
void open_call_trace();
// The last line of a run that ends with fatal message n: "fatal N".
void trace_fatal(int n);
void close_call_trace();
