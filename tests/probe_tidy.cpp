// What tests/board_tidy.sh must refuse (.ci/run's probe of it): an old-style cast, which the
// project's checks forbid. No target builds this file.
int probe_tidy(long value) { return (int)value; }
