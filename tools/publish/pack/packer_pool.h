#pragma once

#include "tools/publish/pack/sevenzip.h"

#include <memory>
#include <mutex>
#include <vector>

namespace orvane::publish {

// Packers handed to the threads of a build, one each at a time, and kept for the next file: each
// thread ends up reusing one encoder for all its files.
class PackerPool final {
public:
    explicit PackerPool(int level) : level_(level) {}
    PackerPool(const PackerPool&) = delete;
    PackerPool& operator=(const PackerPool&) = delete;

    // A packer for the holder alone, back in the pool when the lease ends.
    class Lease final {
    public:
        Lease(PackerPool& pool, std::unique_ptr<SingleFilePacker> packer)
            : pool_(pool), packer_(std::move(packer)) {}
        ~Lease() { pool_.giveBack(std::move(packer_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SingleFilePacker& operator*() const { return *packer_; }
        SingleFilePacker* operator->() const { return packer_.get(); }

    private:
        PackerPool& pool_;
        std::unique_ptr<SingleFilePacker> packer_;
    };

    Lease take() {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<SingleFilePacker> packer = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(packer));
            }
        }
        return Lease(*this, std::make_unique<SingleFilePacker>(level_));
    }

private:
    void giveBack(std::unique_ptr<SingleFilePacker> packer) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            idle_.push_back(std::move(packer));
        } catch (...) {
            // without room in the list the packer is dropped; the next lease makes a new one
        }
    }

    const int level_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SingleFilePacker>> idle_;
};

} // namespace orvane::publish
