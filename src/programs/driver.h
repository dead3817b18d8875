// The headless driver: the launcher's state and command handler on the headless backend,
// driven by JSON lines. Each input line is one request
//   {"id": <any>, "cmd": "<command>", "args": {...}, "window": "<label>"}   (window: "main")
// and each output line is an answer, {"id": <id>, "ok": <value>} or {"id": <id>, "err": "<text>"},
// or an event, {"event": "<name>", "payload": <value>}. At the end of the input the
// driver waits for every answer, then ends.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "desktop/app.h"
#include "desktop/headless/headless_backend.h"

namespace launcher::programs {

// Runs the event loop of `app` on the calling thread and feeds it the requests of `in`;
// the exit status of the loop.
int run_driver(desktop::App& app, std::shared_ptr<desktop::HeadlessBackend> backend,
               std::istream& in, std::ostream& out);

}  // namespace launcher::programs
