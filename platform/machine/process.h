// Processes of the simulated machine: an id, a name, a handle table of kernel objects and an
// address space holding views of kernel pages.
//
// A thread acts inside one process at a time (ProcessScope); without one it acts in the System
// process, where kernel handles live. Kernel objects carry a header with their type and reference
// count ahead of the body the kernel API hands out, so ObReferenceObject and handle look-ups work
// on the body pointer as they do on Windows.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace machine {

struct ObjectType {
    const char *name;
    // Called when the last handle to an object closes (the I/O manager's cleanup request).
    void (*last_handle_closed)(void *body);
    // Called when the last reference goes, before the memory is freed (the close request).
    void (*delete_body)(void *body);
};

class alignas(16) KernelObject {
public:
    // A new object with one reference and a zero-filled body of body_size bytes.
    static KernelObject *Create(const ObjectType *type, size_t body_size);
    // The header of a body; nullptr (and a recorded fault) when body is not an object.
    static KernelObject *FromBody(const void *body);

    void *Body() { return this + 1; }
    const ObjectType *Type() const { return type_; }
    long Reference();
    // Frees the object at zero.
    long Dereference();
    long ReferenceCount() const { return refs_.load(); }
    long HandleCount() const { return handles_.load(); }

private:
    friend class HandleTable;
    KernelObject(const ObjectType *type) : type_(type) {}
    static constexpr uint64_t kMagic = 0x4B4C564F424A4543ull;
    uint64_t magic_ = kMagic;
    const ObjectType *type_;
    std::atomic<long> refs_{1};
    std::atomic<long> handles_{0};
};
static_assert(sizeof(KernelObject) % 16 == 0, "bodies stay 16-byte aligned");

class HandleTable {
public:
    // Kernel handles (the System process) have the top bits set, as on 64-bit Windows.
    explicit HandleTable(bool kernel) : kernel_(kernel) {}
    ~HandleTable();
    // A new handle holding its own reference.
    uintptr_t Insert(KernelObject *object);
    // The object with a new reference, or nullptr when the handle is not open here.
    KernelObject *Reference(uintptr_t handle);
    bool Close(uintptr_t handle);
    void CloseAll();
    size_t Count();
    static bool IsKernelHandle(uintptr_t handle) { return (handle >> 63) != 0; }

private:
    std::mutex lock_;
    bool kernel_;
    uintptr_t next_ = 4;
    std::map<uintptr_t, KernelObject *> objects_;
};

class Process {
public:
    uint32_t Id() const { return id_; }
    const std::string &Name() const { return name_; }
    HandleTable &Handles() { return handles_; }
    bool Ended() const { return ended_; }

    // Maps the kernel pages holding [kernel_address, kernel_address + length) a second time into
    // this process and returns the address there that aliases kernel_address; nullptr when the
    // range is not mappable memory.
    void *MapView(const void *kernel_address, size_t length);
    // Unmaps a view of this process. A view of another process is left alone and reported as a
    // fault; returns false then, and for an address that is no view at all.
    bool UnmapView(void *user_address);
    bool OwnsView(const void *user_address);
    size_t ViewCount();

    Process(uint32_t id, std::string name);
    ~Process();

private:
    friend class ProcessTable;
    struct View {
        void *mapping;
        size_t mapping_length;
        void *user_address;
    };
    void UnmapAll(bool report);

    uint32_t id_;
    std::string name_;
    HandleTable handles_;
    std::mutex lock_;
    std::vector<View> views_;
    std::atomic<bool> ended_{false};
};

class ProcessTable {
public:
    static ProcessTable &Current();
    ProcessTable();
    ~ProcessTable();

    Process &System();  // id 4
    Process &Create(std::string name);
    Process *Find(uint32_t id);  // live processes only
    // Closes the process's handles inside it (drivers clean up in the closing process), then
    // reports and removes every view still mapped.
    void End(Process &process);
    Process *ViewOwner(const void *user_address);
    // Ends every process but System, closes System's handles and forgets the ended ones.
    void Reset();

private:
    std::recursive_mutex lock_;
    uint32_t next_id_ = 1000;
    std::vector<std::unique_ptr<Process>> processes_;
};

// The process the calling thread acts in.
Process &CurrentProcess();
// Makes process (nullptr: System) the calling thread's process; returns the one it replaces, in
// the same form, for the way back.
Process *ExchangeCurrentProcess(Process *process);

class ProcessScope {
public:
    explicit ProcessScope(Process &process);
    ~ProcessScope();
    ProcessScope(const ProcessScope &) = delete;
    ProcessScope &operator=(const ProcessScope &) = delete;

private:
    Process *previous_;
};

}  // namespace machine
