// run_log.h: a record of every program run by a test, for comparing two builds.
#ifndef RUN_LOG_H
#define RUN_LOG_H

#include <string>
#include <vector>

namespace vadtest {

struct RunResult;

// Appends the run to $VAD_RUN_LOG/<suite>.<test> when VAD_RUN_LOG is set.
void logRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const RunResult& r);

}  // namespace vadtest

#endif  // RUN_LOG_H
