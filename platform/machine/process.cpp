#include "process.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "machine/fault_log.h"
#include "machine/mappable_memory.h"

namespace machine {

namespace {

constexpr uint32_t kSystemProcessId = 4;
constexpr uintptr_t kKernelHandleBits = uintptr_t(0xFFFFFFFF80000000ull);

// Live objects, so that a pointer that is not one is told apart without reading through it.
std::mutex g_objects_lock;
std::set<const KernelObject *> &LiveObjects() {
    static std::set<const KernelObject *> objects;
    return objects;
}

thread_local Process *t_current = nullptr;

std::string Describe(const Process &p) { return "process " + std::to_string(p.Id()) + " (" + p.Name() + ")"; }

}  // namespace

KernelObject *KernelObject::Create(const ObjectType *type, size_t body_size) {
    void *memory = ::operator new(sizeof(KernelObject) + body_size, std::align_val_t(alignof(KernelObject)));
    auto *object = new (memory) KernelObject(type);
    std::memset(object->Body(), 0, body_size);
    std::lock_guard<std::mutex> g(g_objects_lock);
    LiveObjects().insert(object);
    return object;
}

KernelObject *KernelObject::FromBody(const void *body) {
    if (body) {
        const auto *object = static_cast<const KernelObject *>(body) - 1;
        std::lock_guard<std::mutex> g(g_objects_lock);
        if (LiveObjects().count(object)) return const_cast<KernelObject *>(object);
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "object reference on %p, which is not a live object", body);
    FaultLog::Current().Record(buf);
    return nullptr;
}

long KernelObject::Reference() { return ++refs_; }

long KernelObject::Dereference() {
    long left = --refs_;
    if (left == 0) {
        if (type_ && type_->delete_body) type_->delete_body(Body());
        {
            std::lock_guard<std::mutex> g(g_objects_lock);
            LiveObjects().erase(this);
        }
        magic_ = 0;
        this->~KernelObject();
        ::operator delete(this, std::align_val_t(alignof(KernelObject)));
    } else if (left < 0) {
        FaultLog::Current().Record("object dereferenced below zero");
    }
    return left;
}

HandleTable::~HandleTable() { CloseAll(); }

uintptr_t HandleTable::Insert(KernelObject *object) {
    object->Reference();
    ++object->handles_;
    std::lock_guard<std::mutex> g(lock_);
    uintptr_t handle = next_;
    next_ += 4;
    if (kernel_) handle |= kKernelHandleBits;
    objects_[handle] = object;
    return handle;
}

KernelObject *HandleTable::Reference(uintptr_t handle) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    it->second->Reference();
    return it->second;
}

bool HandleTable::Close(uintptr_t handle) {
    KernelObject *object;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) return false;
        object = it->second;
        objects_.erase(it);
    }
    // Outside the table's lock: the callbacks reach drivers, which may open or close handles.
    if (--object->handles_ == 0 && object->Type() && object->Type()->last_handle_closed) {
        object->Type()->last_handle_closed(object->Body());
    }
    object->Dereference();
    return true;
}

void HandleTable::CloseAll() {
    for (;;) {
        uintptr_t handle;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (objects_.empty()) return;
            handle = objects_.begin()->first;
        }
        Close(handle);
    }
}

size_t HandleTable::Count() {
    std::lock_guard<std::mutex> g(lock_);
    return objects_.size();
}

Process::Process(uint32_t id, std::string name)
    : id_(id), name_(std::move(name)), handles_(id == kSystemProcessId) {}

Process::~Process() { UnmapAll(false); }

void *Process::MapView(const void *kernel_address, size_t length) {
    int fd;
    uint64_t page_offset;
    if (length == 0 || ended_ || !MappableMemory::Current().Locate(kernel_address, length, &fd, &page_offset)) {
        return nullptr;
    }
    const size_t page = MappableMemory::PageSize();
    // The offset of kernel_address inside its first page is the same in the view.
    uintptr_t in_page = reinterpret_cast<uintptr_t>(kernel_address) % page;
    size_t span = (in_page + length + page - 1) / page * page;
    void *mapping = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(page_offset));
    if (mapping == MAP_FAILED) return nullptr;
    void *user = static_cast<uint8_t *>(mapping) + in_page;
    std::lock_guard<std::mutex> g(lock_);
    views_.push_back(View{mapping, span, user});
    return user;
}

bool Process::OwnsView(const void *user_address) {
    std::lock_guard<std::mutex> g(lock_);
    for (const View &v : views_) {
        if (v.user_address == user_address) return true;
    }
    return false;
}

bool Process::UnmapView(void *user_address) {
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = views_.begin(); it != views_.end(); ++it) {
            if (it->user_address == user_address) {
                munmap(it->mapping, it->mapping_length);
                views_.erase(it);
                return true;
            }
        }
    }
    char address[32];
    std::snprintf(address, sizeof address, "%p", user_address);
    Process *owner = ProcessTable::Current().ViewOwner(user_address);
    if (owner) {
        FaultLog::Current().Record(Describe(*this) + " unmapped view " + address + " of " + Describe(*owner));
    } else {
        FaultLog::Current().Record(Describe(*this) + " unmapped " + address + ", which is not a mapped view");
    }
    return false;
}

size_t Process::ViewCount() {
    std::lock_guard<std::mutex> g(lock_);
    return views_.size();
}

void Process::UnmapAll(bool report) {
    std::lock_guard<std::mutex> g(lock_);
    for (const View &v : views_) {
        if (report) {
            char address[32];
            std::snprintf(address, sizeof address, "%p", v.user_address);
            FaultLog::Current().Record(Describe(*this) + " ended with view " + address + " still mapped");
        }
        munmap(v.mapping, v.mapping_length);
    }
    views_.clear();
}

ProcessTable &ProcessTable::Current() {
    static ProcessTable table;
    return table;
}

ProcessTable::ProcessTable() { processes_.push_back(std::make_unique<Process>(kSystemProcessId, "System")); }

ProcessTable::~ProcessTable() = default;

Process &ProcessTable::System() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return *processes_.front();
}

Process &ProcessTable::Create(std::string name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    processes_.push_back(std::make_unique<Process>(next_id_, std::move(name)));
    next_id_ += 4;
    return *processes_.back();
}

Process *ProcessTable::Find(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto &p : processes_) {
        if (p->Id() == id && !p->Ended()) return p.get();
    }
    return nullptr;
}

void ProcessTable::End(Process &process) {
    if (process.Id() == kSystemProcessId || process.ended_.exchange(true)) return;
    {
        ProcessScope scope(process);
        process.Handles().CloseAll();
    }
    process.UnmapAll(true);
}

Process *ProcessTable::ViewOwner(const void *user_address) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto &p : processes_) {
        if (p->OwnsView(user_address)) return p.get();
    }
    return nullptr;
}

void ProcessTable::Reset() {
    std::vector<Process *> live;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (size_t i = 1; i < processes_.size(); ++i) live.push_back(processes_[i].get());
    }
    for (Process *p : live) End(*p);
    processes_.front()->Handles().CloseAll();
    processes_.front()->UnmapAll(true);
    std::lock_guard<std::recursive_mutex> g(lock_);
    processes_.resize(1);
    next_id_ = 1000;
}

Process &CurrentProcess() { return t_current ? *t_current : ProcessTable::Current().System(); }

Process *ExchangeCurrentProcess(Process *process) {
    Process *previous = t_current;
    t_current = process;
    return previous;
}

ProcessScope::ProcessScope(Process &process) : previous_(t_current) { t_current = &process; }

ProcessScope::~ProcessScope() { t_current = previous_; }

}  // namespace machine
