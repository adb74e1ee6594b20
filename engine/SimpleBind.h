#pragma once
// A member-function call packaged for the UI thread. Built on the caller's stack; the UI thread
// runs it while the caller waits.

class ISimpleBind {
public:
    virtual int Invoke() = 0;

protected:
    ~ISimpleBind() = default;
};

template <typename T, typename P, typename R>
class mf_bind_t;

// A member function without arguments.
template <typename T>
class mf_bind_t<T, T*, void> : public ISimpleBind {
public:
    using Method = void (T::*)();
    mf_bind_t(Method method, T* object) : method_(method), object_(object) {}
    int Invoke() override {
        (object_->*method_)();
        return 0;
    }

private:
    Method method_;
    T* object_;
};

template <typename T, typename P, typename R, typename A>
class mf_bind_t_1;

// A member function with one int argument, bound with its value.
template <typename T>
class mf_bind_t_1<T, T*, void, int> : public ISimpleBind {
public:
    using Method = void (T::*)(int);
    mf_bind_t_1(Method method, T* object, int argument) : method_(method), object_(object), argument_(argument) {}
    int Invoke() override {
        (object_->*method_)(argument_);
        return 0;
    }

private:
    Method method_;
    T* object_;
    int argument_;
};
