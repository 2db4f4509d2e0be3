; MAILER.COM - a stand-in for the mailer, for trying the node loop in a DOS
; emulator. It does what the mailer does with LASTCALL.FD after a call: it
; reads the 84-byte record at the start of the file, as a DOS program
; reads it, and appends what it found to a report, as text.
;
;   MAILER lastcallfile reportfile
;
; The record: a length byte and 30 characters of name, a length byte and 40
; characters of city, then the little-endian words node, speed, security
; level and user number, then the call time as a signed 32-bit number of
; seconds. The report gets one block per run, each line a key and a value,
; the numbers in decimal, and an empty line after the block:
;
;   NAME=...  CITY=...  NODE=n  SPEED=n  LEVEL=n  USER=n  TIME=n
;
; When the record cannot be read the block is a single line ERROR=...
; and the program ends with errorlevel 1; otherwise with 0.
;
; Assemble: nasm -f bin -o MAILER.COM mailer.asm

        cpu     386               ; for the 32-bit division of the time
        org     100h

RECORD_SIZE equ 84
NAME_SIZE   equ 30
CITY_SIZE   equ 40

start:
        cld
        mov     si, 81h
        call    next_word
        jc      usage
        mov     [lastcall_name], dx
        call    next_word
        jc      usage
        call    open_report
        mov     di, report        ; the block is put together here
        call    read_record
        jc      .failed
        call    format_record
        mov     byte [status], 0
.failed:
        call    write_block
        mov     ah, 4Ch
        mov     al, [status]
        int     21h

usage:
        mov     dx, msg_usage
        jmp     fail

; open_report: opens the report named at DX for writing at its end,
; creating it when it does not exist. The handle goes to [report_handle].
open_report:
        mov     ax, 3D01h         ; open for writing
        int     21h
        jnc     .opened
        cmp     ax, 2             ; only a report that is not there yet
        jne     .cannot           ; is created (creating empties a file)
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jnc     .opened
.cannot:
        mov     dx, msg_open_report
        jmp     fail
.opened:
        mov     [report_handle], ax
        mov     bx, ax
        mov     ax, 4202h         ; to the end
        xor     cx, cx
        xor     dx, dx
        int     21h
        ret

; read_record: reads the first 84 bytes of the file named in
; [lastcall_name] into record.
;   returns: CF clear when all 84 bytes were read; otherwise CF set and an
;            ERROR line at DI (DI moved past it)
read_record:
        mov     ax, 3D00h         ; open for reading
        mov     dx, [lastcall_name]
        int     21h
        mov     si, err_open
        jc      .error
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, RECORD_SIZE
        mov     dx, record
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     ax
        popf
        mov     si, err_read
        jc      .error
        mov     si, err_short
        cmp     ax, RECORD_SIZE
        jne     .error
        clc
        ret
.error:
        call    copy_text
        stc
        ret

; format_record: the report lines of the record, at DI (DI moved past them).
format_record:
        mov     si, key_name
        call    copy_text
        mov     si, record + 1
        mov     al, [record]
        mov     ah, NAME_SIZE
        call    copy_field

        mov     si, key_city
        call    copy_text
        mov     si, record + 32
        mov     al, [record + 31]
        mov     ah, CITY_SIZE
        call    copy_field

        mov     si, key_node
        movzx   eax, word [record + 72]
        call    number_line
        mov     si, key_speed
        movzx   eax, word [record + 74]
        call    number_line
        mov     si, key_level
        movzx   eax, word [record + 76]
        call    number_line
        mov     si, key_user
        movzx   eax, word [record + 78]
        call    number_line
        mov     si, key_time
        mov     eax, [record + 80]
        call    number_line
        ret

; copy_text: copies the counted text at SI to DI.
copy_text:
        push    cx
        lodsb
        movzx   cx, al
        rep     movsb
        pop     cx
        ret

; copy_field: copies AL characters from SI to DI, at most AH of them (a
; length byte larger than its field is not believed), then CR LF.
copy_field:
        cmp     al, ah
        jbe     .copy
        mov     al, ah
.copy:
        movzx   cx, al
        rep     movsb
        mov     ax, 0A0Dh         ; CR LF
        stosw
        ret

; number_line: the counted key at SI, then EAX as a signed decimal, then
; CR LF, at DI.
number_line:
        push    eax
        call    copy_text
        pop     eax
        test    eax, eax
        jns     .digits
        mov     byte [di], '-'
        inc     di
        neg     eax
.digits:
        mov     ebx, 10
        xor     cx, cx
.divide:
        xor     edx, edx
        div     ebx
        add     dl, '0'
        push    dx
        inc     cx
        test    eax, eax
        jnz     .divide
.store:
        pop     ax
        stosb
        loop    .store
        mov     ax, 0A0Dh
        stosw
        ret

; write_block: the block at report..DI and its closing empty line, to the
; report, which is then committed and closed.
write_block:
        mov     ax, 0A0Dh
        stosw
        mov     cx, di
        sub     cx, report
        mov     dx, report
        mov     bx, [report_handle]
        mov     di, msg_write_report
        call    write_or_fail
        call    commit_and_close
        mov     dx, msg_write_report
        jc      fail
        ret

%include "dos.inc"

key_name        text 'NAME='
key_city        text 'CITY='
key_node        text 'NODE='
key_speed       text 'SPEED='
key_level       text 'LEVEL='
key_user        text 'USER='
key_time        text 'TIME='
err_open        text 'ERROR=CANNOT OPEN THE RECORD', 13, 10
err_read        text 'ERROR=CANNOT READ THE RECORD', 13, 10
err_short       text 'ERROR=NO COMPLETE RECORD', 13, 10

msg_usage        db 'usage: MAILER lastcallfile reportfile', 13, 10, '$'
msg_open_report  db 'MAILER: cannot open the report', 13, 10, '$'
msg_write_report db 'MAILER: cannot write the report', 13, 10, '$'

status          db 1              ; errorlevel: 0 once the record was read
        align   2
lastcall_name   dw 0
report_handle   dw 0
record          times RECORD_SIZE db 0
report:                           ; the block; the rest of the segment
