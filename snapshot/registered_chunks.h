// The machine's snapshot chunks, registered by the start-up in the order in
// which a snapshot file stores them.
#pragma once

class SnapshotRegistry;

void RegisterSnapshotChunks(SnapshotRegistry& registry);
