#pragma once
// TuPianKuang: a picture box. It shows a bitmap at its top-left corner and may hold other
// controls as their parent.

#include "framework/ui/bitmap.h"
#include "framework/ui/window_control.h"

class TuPianKuang : public Object<TuPianKuang, WindowControl> {
public:
    static constexpr char kClassName[] = "TuPianKuang";

    TuPianKuang();
    void SetPicture(const WeiTuDuiXiangLei& bitmap);
    const WeiTuDuiXiangLei& GetPicture() const { return picture; }

    static constexpr auto Fields() { return std::tuple{CF_FIELD(TuPianKuang, picture)}; }

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    void OnWindowCreated() override { Apply(); }

private:
    void Apply();
    WeiTuDuiXiangLei picture;
};
extern template class Object<TuPianKuang, WindowControl>;
