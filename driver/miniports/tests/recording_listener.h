// An IDspObject that records what it is told, with a reference count the tests read.
#pragma once
#include <string>
#include <vector>

#include "dsp_object.h"

namespace miniportstest {

struct SetValuesCall {
    bool hasLeft;
    LONG left;
    bool hasRight;
    LONG right;
    ULONG controlId;
    std::string who;
};

class RecordingListener : public IDspObject {
public:
    RecordingListener(const char *who, std::vector<SetValuesCall> *log) : who_(who), log_(log) {}

    STDMETHODIMP QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    NTSTATUS Set(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetValues(LONG *left, LONG *right, ULONG id) override {
        log_->push_back({left != nullptr, left ? *left : 0, right != nullptr, right ? *right : 0, id, who_});
        return answer;
    }
    NTSTATUS Get(PVOID value, ULONG size, PPCPROPERTY_REQUEST request) override {
        getSize = size;
        getRequest = request;
        ULONG *words = static_cast<ULONG *>(value);
        words[1] = 0x1111;  // the listener's part of the description
        words[3] = 0x3333;
        return STATUS_SUCCESS;
    }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }

    ULONG refs = 1;
    NTSTATUS answer = STATUS_SUCCESS;
    ULONG getSize = 0;
    PPCPROPERTY_REQUEST getRequest = nullptr;

private:
    std::string who_;
    std::vector<SetValuesCall> *log_;
};

}  // namespace miniportstest
