#!/bin/sh
# Regenerates the picture-button images: one SVG per image-list key.
# Normal ("_1"), hover (bare key) and greyed ("_2") pictures differ by colour.
cd "$(dirname "$0")/images" || exit 1
rm -f ./*.svg
button() { # key label colour [width]: 61 wide, or square for the keypad opener's 26
    w=${4:-61}
    cat >"$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="$w" height="26" viewBox="0 0 $w 26">
<rect x="1" y="1" width="$((w - 2))" height="24" rx="5" fill="$3" stroke="#33475b"/>
<text x="$(awk "BEGIN { print $w / 2 }")" y="18" font-size="13" text-anchor="middle" fill="#ffffff" font-family="Noto Sans CJK SC, sans-serif">$2</text>
</svg>
SVG
}
set2() { # key label: hover, normal
    button "$1" "$2" "#2f8fdf"
    button "$1_1" "$2" "#1f5f9f"
}
set3() { # key label: hover, normal, greyed
    set2 "$1" "$2"
    button "$1_2" "$2" "#a0a0a0"
}
set2 login 登录
set3 cancel 取消
set2 setup 设置
button ok 确定 "#1f5f9f"
button hide 关闭 "#1f5f9f"
button lt 连接 "#1f5f9f"
set2 home 主页
set3 go 前进
set3 back 后退
set2 refresh 刷新
set2 stop 停止
set3 dail 拨号
set3 move 转移
set3 busy 示忙
set2 idle 示闲
set3 answer 接听
set3 hangup 挂机
set3 outqueue 出队
set2 inqueue 入队
set3 hold 保持
set3 unhold 恢复
set3 consult 咨询
set3 complete 完成转移
set2 kefu 客服
button down ▼ "#1f5f9f" 26
button up ▲ "#1f5f9f" 26
cat >ldxs.svg <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="239" height="26" viewBox="0 0 239 26">
<rect x="0.5" y="0.5" width="238" height="25" fill="#fffbe6" stroke="#c8a000"/>
</svg>
SVG
cat >bgimg.svg <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#e8f1fb"/><stop offset="1" stop-color="#b9d3ee"/></linearGradient></defs>
<rect width="400" height="300" fill="url(#g)"/>
</svg>
SVG
{
    echo '<RCC><qresource prefix="/images">'
    for f in *.svg; do echo "<file alias=\"$f\">images/$f</file>"; done
    echo '</qresource></RCC>'
} >../images.qrc
