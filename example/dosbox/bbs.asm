; BBS.COM - a stand-in for the BBS of one node, for trying the node loop in
; a DOS emulator. It takes no call: the caller comes from a small text file,
; and what it leaves is what the real BBS leaves after a session, the door
; file SFDOORS.DAT.
;
;   BBS node callerfile
;
; CALLERFILE is DOS text of five lines: user number, name, speed, security
; level, city. SFDOORS.DAT is written in the current directory (the node's
; root directory) with its 32 lines: those five where the door file keeps
; them, NODE on line 24, and plausible fixed values on the other lines.
; Ends with errorlevel 0, or 1 after a message when something failed.
;
; Assemble: nasm -f bin -o BBS.COM bbs.asm

        cpu     8086
        org     100h

CALLER_FIELDS equ 5
FIELD_NODE    equ CALLER_FIELDS   ; the node from the command line
BUFFER_SIZE   equ 4096            ; longer caller files are cut here

start:
        cld
        mov     si, 81h
        call    next_word
        jc      usage
        mov     [node_text], dx
        mov     [node_length], cx
        call    next_word
        jc      usage
        call    read_caller
        call    write_door_file
        mov     ax, 4C00h
        int     21h

usage:
        mov     dx, msg_usage
        jmp     fail

; read_caller: reads the file named at DX and notes where each of its first
; five lines starts and how long it is (a CR before the LF is not part of the
; line; missing lines stay empty).
read_caller:
        mov     ax, 3D00h         ; open for reading
        int     21h
        mov     dx, msg_open_caller
        jc      fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, BUFFER_SIZE
        mov     dx, buffer
        int     21h
        mov     dx, msg_read_caller
        jc      fail
        mov     cx, ax            ; bytes read
        mov     ah, 3Eh
        int     21h

        mov     si, buffer        ; start of the current line
        mov     di, fields        ; (start, length) of the current field
        mov     bx, buffer
        add     cx, bx            ; end of the content
.line:
        cmp     di, fields + 4 * CALLER_FIELDS
        je      .done
        cmp     si, cx
        jae     .done
        mov     bx, si
.scan:
        cmp     bx, cx
        je      .found
        cmp     byte [bx], 10
        je      .found
        inc     bx
        jmp     .scan
.found:
        mov     [di], si
        mov     ax, bx
        sub     ax, si
        jz      .store
        cmp     byte [bx - 1], 13
        jne     .store
        dec     ax
.store:
        mov     [di + 2], ax
        add     di, 4
        lea     si, [bx + 1]
        jmp     .line
.done:
        ret

; write_door_file: creates SFDOORS.DAT and writes its 32 lines from the
; table door_lines.
write_door_file:
        mov     ah, 3Ch           ; create, or empty an existing one
        xor     cx, cx
        mov     dx, door_name
        int     21h
        mov     dx, msg_create_door
        jc      fail
        mov     bx, ax
        mov     di, msg_write_door
        mov     si, door_lines
.line:
        cmp     si, door_lines_end
        je      .close
        lodsw
        cmp     ax, FIELD_NODE
        ja      .fixed
        ; a field: from the caller file, or the node (BP addresses the
        ; data segment too: a .COM program has one segment for everything)
        mov     bp, ax
        shl     bp, 1
        shl     bp, 1
        mov     dx, [fields + bp]
        mov     cx, [fields + bp + 2]
        jmp     .write
.fixed:
        ; a counted text: its length byte, then the characters
        mov     bp, ax
        mov     dx, bp
        inc     dx
        mov     cl, [bp]
        xor     ch, ch
.write:
        jcxz    .end_of_line
        call    write_or_fail
.end_of_line:
        mov     dx, crlf
        mov     cx, 2
        call    write_or_fail
        jmp     .line
.close:
        call    commit_and_close
        mov     dx, msg_write_door
        jc      fail
        ret

%include "dos.inc"

; What each line of SFDOORS.DAT holds: a caller field (0 to 4, in the order
; of the caller file), the node, or a fixed text.
door_lines:
        dw      0                 ;  1 user number
        dw      1                 ;  2 name
        dw      t_password        ;  3 password
        dw      t_first_name      ;  4 first name
        dw      2                 ;  5 speed
        dw      t_one             ;  6 port
        dw      t_minutes         ;  7 minutes left
        dw      t_door_seconds    ;  8 seconds since midnight in the door
        dw      t_bbs_dir         ;  9 the BBS's directory
        dw      t_true            ; 10 ANSI
        dw      3                 ; 11 security level
        dw      t_zero            ; 12 uploads
        dw      t_zero            ; 13 downloads
        dw      t_minutes         ; 14 minutes for this call
        dw      t_logon_seconds   ; 15 seconds since midnight at logon
        dw      t_zero            ; 16 seconds gained
        dw      t_false           ; 17 sysop next
        dw      t_true            ; 18 started from a front end
        dw      t_false           ; 19 software flow control
        dw      t_top_speed       ; 20 highest speed
        dw      t_true            ; 21 error correction
        dw      t_one             ; 22 message conference
        dw      t_one             ; 23 file area
        dw      FIELD_NODE        ; 24 node
        dw      t_files           ; 25 files per day
        dw      t_zero            ; 26 files today
        dw      t_bytes           ; 27 bytes per day
        dw      t_zero            ; 28 bytes today
        dw      t_zero            ; 29 kilobytes up
        dw      t_zero            ; 30 kilobytes down
        dw      t_phone           ; 31 phone
        dw      4                 ; 32 city
door_lines_end:

t_password      text 'SECRET'
t_first_name    text 'CALLER'
t_one           text '1'
t_zero          text '0'
t_minutes       text '60'
t_door_seconds  text '75600'
t_logon_seconds text '75000'
t_bbs_dir       text 'C:\SF\'
t_true          text 'TRUE'
t_false         text 'FALSE'
t_top_speed     text '28800'
t_files         text '10'
t_bytes         text '1000000'
t_phone         text '555-0100'

door_name       db 'SFDOORS.DAT', 0
crlf            db 13, 10

msg_usage       db 'usage: BBS node callerfile', 13, 10, '$'
msg_open_caller db 'BBS: cannot open the caller file', 13, 10, '$'
msg_read_caller db 'BBS: cannot read the caller file', 13, 10, '$'
msg_create_door db 'BBS: cannot create SFDOORS.DAT', 13, 10, '$'
msg_write_door  db 'BBS: cannot write SFDOORS.DAT', 13, 10, '$'

        align   2
; (start, length) of the five caller lines, then of the node.
fields:
        times   2 * CALLER_FIELDS dw 0
node_text       dw 0
node_length     dw 0

buffer:                           ; the caller file; the rest of the segment
