// The screen as a command shows it while it waits for a key: a marker key in the key
// queue copies the video memory and is dropped before the command sees it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

// The marker (no command acts on F12).
inline constexpr uint16_t kSnapshotKey = KEY_F12;

// Installs the key filter that takes snapshots; `next` (may be null) sees every other key.
void snapshotKeys(bool (*next)(uint16_t) = nullptr);
// Removes the filter.
void stopSnapshots(void);
// The latest snapshot (empty before the first).
bool haveSnapshot(void);
uint8_t shotChar(int x, int y);
uint8_t shotAttr(int x, int y);
std::string shotRow(int y, int from = 1, int to = 80);
// Forgets the snapshot.
void clearSnapshot(void);

// Keys for the queue that a command reads while the loop dispatches `key`; the queue
// stays valid until the next call. The queue running dry reads as Esc.
void queueKeys(const std::vector<uint16_t>& keys);
