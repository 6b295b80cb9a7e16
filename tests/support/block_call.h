// Calling a data-block operation with its SDK struct, and reading back what
// the simulated driver received.
#pragma once

#include "kelpdev/kelpdev.h"
#include "sim/kmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelp::testing {

template <typename Block>
HRESULT GetBlock(IOVODriver* driver, const GUID& operation, Block& block) {
    GUID guid = operation;
    return driver->GetDeviceData(&guid, static_cast<LONG>(sizeof block), reinterpret_cast<unsigned char*>(&block));
}

template <typename Block>
HRESULT PutBlock(IOVODriver* driver, const GUID& operation, Block& block) {
    GUID guid = operation;
    return driver->PutDeviceData(&guid, static_cast<LONG>(sizeof block), reinterpret_cast<unsigned char*>(&block));
}

// A block of the row's struct with every byte set to `fill`, so that a test
// sees which fields an operation wrote; the header is cleared by the call.
template <typename Block>
Block FilledBlock(unsigned char fill) {
    Block block;
    std::memset(&block, fill, sizeof block);
    return block;
}

// The payload of the `index`-th logged escape of `code` as the driver
// received it, as a wire struct.
template <typename Wire>
Wire SentPayload(const sim::Kmd& kmd, std::size_t index = 0) {
    Wire wire{};
    const auto sent = kmd.Logged(Wire::kCode);
    EXPECT_GT(sent.size(), index) << "escape " << Wire::kCode << " was not sent";
    if (sent.size() <= index) return wire;
    EXPECT_EQ(sent[index]->in.size(), sizeof(Wire));
    std::memcpy(&wire, sent[index]->in.data(), std::min(sizeof wire, sent[index]->in.size()));
    return wire;
}

}  // namespace kelp::testing
