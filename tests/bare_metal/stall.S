@ A stall of the board, put into RAM by the debugger and run in the middle of a pass: the processor
@ idles on the generic timer for the ticks at `ticks`, so that virtual time moves on (-icount
@ sleep=off jumps to the timer) without an instruction of the image, then goes back to `resume`
@ with its registers and flags as it found them, and the timer as the image keeps it between
@ sleeps: stopped, its interrupt not pending. Thumb, as the image.
    .syntax unified
    .thumb
stall:
    push {r0-r3}
    mrs r0, apsr
    push {r0}
    mrrc p15, 1, r2, r3, c14        @ CNTVCT
    ldr r0, ticks
    adds r2, r2, r0
    adc r3, r3, #0
    mcrr p15, 3, r2, r3, c14        @ CNTV_CVAL: the end of the stall
    movs r0, #1
    mcr p15, 0, r0, c14, c3, 1      @ CNTV_CTL: enabled
    isb
1:  dsb
    wfi
    isb
    mrrc p15, 1, r0, r1, c14
    subs r0, r0, r2
    sbcs r1, r1, r3
    bcc 1b
    movs r0, #0
    mcr p15, 0, r0, c14, c3, 1      @ CNTV_CTL: stopped
    isb
    ldr r0, gic_clear_pending
    ldr r1, timer_bit
    str r1, [r0]
    dsb
    pop {r0}
    msr apsr_nzcvq, r0
    pop {r0-r3}
    ldr pc, resume
    .balign 4
@ Written by the debugger, from the image's own addresses (virt.ld):
gic_clear_pending: .word 0          @ the word of the GIC's clear-pending registers for it
timer_bit: .word 0                  @ the timer's interrupt's bit in that word
ticks: .word 0                      @ the length of the stall, in counter ticks
resume: .word 0                     @ where the image goes on, its Thumb bit set
