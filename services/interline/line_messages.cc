/*
 * Resolves a script or a line number to its message store, and a (line, queue) pair to a queue,
 * making a line's queues on first use. LineMessagesOf and FindMsgQueue return a shared holder with
 * the queue, so the store stays alive while the caller uses it, even if the line reloads in the
 * meantime.
 */
#include "services/interline/line_messages.h"

#include "engine/script/line_call.h"
#include "engine/statement_context.h"
#include "services/interline/process_queues.h"

namespace services {

LineMessages* MessagesOf(engine::TagTelBasic* script) {
  return static_cast<LineMessages*>(engine::ActingStore(script, engine::StoreSlot::kMessages));
}

std::shared_ptr<LineMessages> LineMessagesOf(int32_t line) {
  return std::static_pointer_cast<LineMessages>(
      engine::LineStore(line, engine::StoreSlot::kMessages));
}

TagMsgList& LineMessages::Queue(int32_t n) {
  std::atomic<TagMsgList*>& slot = queues_.at(static_cast<size_t>(n));
  // The acquire load lets most calls skip the lock. Under the lock the owned slot is checked
  // again, so two threads racing on a first use make one queue. The release store publishes the
  // pointer only after the queue is fully built.
  if (TagMsgList* queue = slot.load(std::memory_order_acquire)) return *queue;
  platform::MutexLock lock(mu_);
  std::unique_ptr<TagMsgList>& owned = owned_[static_cast<size_t>(n)];
  if (owned == nullptr) {
    owned = std::make_unique<TagMsgList>();
    slot.store(owned.get(), std::memory_order_release);
  }
  return *owned;
}

std::unique_ptr<engine::ScriptStore> NewLineMessages(engine::TagTelBasic&) {
  return std::make_unique<LineMessages>();
}

MsgQueueRef FindMsgQueue(int32_t line, int32_t queue) {
  MsgQueueRef ref;
  if (queue < 0 || queue >= kMsgQueues) {
    ref.error = kMsgBadQueue;
  } else if (line >= engine::LinesCount()) {
    ref.error = kMsgBadLine;
  } else if (line < 0) {
    ref.queue = &ProcessQueue(queue);
  } else if ((ref.holder = LineMessagesOf(line)) == nullptr) {
    ref.error = kMsgNoScript;
  } else {
    ref.queue = &ref.holder->Queue(queue);
  }
  return ref;
}

}  // namespace services
