#include "programs/driver.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "records/json_io.h"
#include "records/record.h"

namespace launcher::programs {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// Standard output: whole lines, one write (and flush) per batch. Nothing is kept once written.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  void line(const std::string& text) { write(text + '\n'); }
  void events(const std::vector<desktop::Event>& batch) {
    std::string text;
    std::size_t size = 0;
    for (const desktop::Event& event : batch)
      size += event.name.size() + event.payload().size() + 32;
    text.reserve(size);
    for (const desktop::Event& event : batch) {
      text += "{\"event\":";
      json_detail::append_json_string(text, event.name);
      text += ",\"payload\":";
      text += event.payload();
      text += "}\n";
    }
    write(text);
  }

 private:
  void write(const std::string& text) {
    std::lock_guard lock(mutex_);
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
  }

  std::ostream& out_;
  std::mutex mutex_;
};

}  // namespace

int run_driver(desktop::App& app, std::shared_ptr<desktop::HeadlessBackend> backend,
               std::istream& in, std::ostream& out) {
  auto output = std::make_shared<Output>(out);
  backend->set_batch_listener(
      [output](std::vector<desktop::Event> batch) { output->events(batch); });

  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
  };
  auto pending = std::make_shared<Pending>();
  desktop::AppHandle handle = app.handle();

  std::thread reader([&in, output, pending, backend, handle] {
    std::string text;
    while (std::getline(in, text)) {
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      // The record reader: the nesting budget holds before anything copies or writes the line.
      auto parsed = from_json_text<nlohmann::json>(text);
      if (!parsed.ok()) {
        output->line(
            "{\"id\":null,\"err\":" +
            to_json_compact("Строка запроса не разобрана как JSON: " + parsed.error().message()) +
            "}");
        continue;
      }
      nlohmann::json& request = *parsed;
      nlohmann::json id = request.is_object() && request.contains("id") ? request["id"] : nullptr;
      std::string id_text = to_json_compact(id);
      auto cmd = request.is_object() ? request.find("cmd") : request.end();
      if (!request.is_object() || cmd == request.end() || !cmd->is_string()) {
        output->line("{\"id\":" + id_text + ",\"err\":" +
                     to_json_compact(std::string("В запросе нет строки \"cmd\"")) + "}");
        continue;
      }
      nlohmann::json args = nlohmann::json::object();
      if (auto given = request.find("args"); given != request.end()) args = std::move(*given);
      std::string window = "main";
      if (auto w = request.find("window"); w != request.end() && w->is_string()) window = *w;
      {
        std::lock_guard lock(pending->mutex);
        ++pending->count;
      }
      backend->invoke(window, cmd->get<std::string>(), std::move(args),
                      [output, pending, id_text, backend](desktop::Answer answer) {
                        std::string line =
                            answer.ok
                                ? "{\"id\":" + id_text + ",\"ok\":" + answer.text + "}"
                                : "{\"id\":" + id_text + ",\"err\":" +
                                      nlohmann::json(answer.text).dump(-1, ' ', false, kReplace) +
                                      "}";
                        // Through the loop, after the batches of the events sent before it.
                        auto give = [output, pending, line = std::move(line)] {
                          output->line(line);
                          std::lock_guard lock(pending->mutex);
                          if (--pending->count == 0) pending->done.notify_all();
                        };
                        if (!backend->post(give)) give();
                      });
    }
    std::unique_lock lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->count == 0; });
    handle.exit(0);
  });
  reader.detach();  // blocked in a read when the application exits by itself
  return app.run();
}

}  // namespace launcher::programs
